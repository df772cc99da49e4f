// Keeps a streaming answer in view. A new user message is lifted to the top of the list (the spacer after the
// messages makes that possible); while following, growth of the content scrolls to its end. Scrolling up stops
// following; coming back within 24 px of the end resumes it.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react"

const TOP_GAP = 12
const RESUME_DISTANCE = 24

type FollowInput = {
  list: RefObject<HTMLDivElement | null>
  content: RefObject<HTMLDivElement | null>
  spacer: RefObject<HTMLDivElement | null>
  lastUserId: string | null
  followable: boolean
}

export function useFollowScroll({ list, content, spacer, lastUserId, followable }: FollowInput) {
  const following = useRef(true)
  const pointerOver = useRef(false)
  const lastTop = useRef(0)
  const followableRef = useRef(followable)
  followableRef.current = followable
  const seenUser = useRef(lastUserId)

  const lastUserElement = () =>
    lastUserId ? content.current?.querySelector<HTMLElement>(`[data-message-id="${lastUserId}"]`) : null

  // The spacer lets the last user message stand at the top: the view height less what follows that message.
  const sizeSpacer = () => {
    const view = list.current
    const end = content.current
    const pad = spacer.current
    const message = lastUserElement()
    if (!view || !end || !pad) return
    const below = message ? end.offsetTop + end.offsetHeight - message.offsetTop : end.offsetHeight
    pad.style.height = `${Math.max(0, view.clientHeight - below - TOP_GAP)}px`
  }

  useLayoutEffect(() => {
    if (lastUserId === seenUser.current) return
    seenUser.current = lastUserId
    const view = list.current
    const message = lastUserElement()
    if (!view || !message || !spacer.current) return
    following.current = true
    spacer.current.style.height = `${view.clientHeight}px`
    view.scrollTop = Math.max(0, message.offsetTop - TOP_GAP)
    lastTop.current = view.scrollTop
  })

  useEffect(() => {
    const view = list.current
    const end = content.current
    if (!view || !end) return
    let frame = 0
    const onResize = () => {
      if (frame) return
      frame = requestAnimationFrame(() => {
        frame = 0
        sizeSpacer()
        if (!following.current || pointerOver.current || !followableRef.current) return
        const target = end.offsetTop + end.offsetHeight - view.clientHeight
        if (target > view.scrollTop) view.scrollTop = target
        lastTop.current = view.scrollTop
      })
    }
    const onScroll = () => {
      const contentEnd = end.offsetTop + end.offsetHeight
      if (view.scrollTop < lastTop.current - 1) following.current = false
      if (contentEnd - (view.scrollTop + view.clientHeight) <= RESUME_DISTANCE) following.current = true
      lastTop.current = view.scrollTop
    }
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY < 0) following.current = false
    }
    const enter = () => (pointerOver.current = true)
    const leave = () => (pointerOver.current = false)
    const observer = new ResizeObserver(onResize)
    observer.observe(end)
    observer.observe(view)
    view.addEventListener("scroll", onScroll, { passive: true })
    view.addEventListener("wheel", onWheel, { passive: true })
    view.addEventListener("pointerenter", enter)
    view.addEventListener("pointerleave", leave)
    return () => {
      cancelAnimationFrame(frame)
      observer.disconnect()
      view.removeEventListener("scroll", onScroll)
      view.removeEventListener("wheel", onWheel)
      view.removeEventListener("pointerenter", enter)
      view.removeEventListener("pointerleave", leave)
    }
    // The refs are stable; sizeSpacer reads the latest message through them.
  }, [list, content, spacer, lastUserId])
}
