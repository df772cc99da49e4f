// Short notices at the bottom of the window that any screen can raise.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react"
import { toastText } from "./toastText"

export type NoticeTone = "error" | "info"
export type Notice = { id: number; text: string; tone: NoticeTone }
export type Notify = {
  notify: (text: string, tone?: NoticeTone) => void
  notifyError: (failure: unknown, text: string) => void
}

const LIFETIME_MS: Record<NoticeTone, number> = { error: 6000, info: 3000 }
const NOTHING: Notify = { notify: () => {}, notifyError: () => {} }
const NotifyContext = createContext<Notify>(NOTHING)

export function NotificationsProvider({ children }: { children: ReactNode }) {
  const [notices, setNotices] = useState<Notice[]>([])
  const counter = useRef(0)
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>())
  useEffect(() => {
    const pending = timers.current
    return () => pending.forEach(clearTimeout)
  }, [])

  const dismiss = useCallback((id: number) => {
    clearTimeout(timers.current.get(id))
    timers.current.delete(id)
    setNotices((was) => was.filter((notice) => notice.id !== id))
  }, [])
  const value = useMemo<Notify>(() => {
    const notify = (text: string, tone: NoticeTone = "error") => {
      const id = ++counter.current
      setNotices((was) => [...was, { id, text, tone }])
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), LIFETIME_MS[tone]),
      )
    }
    return { notify, notifyError: (failure, text) => notify(toastText(failure, text), "error") }
  }, [dismiss])

  return (
    <NotifyContext.Provider value={value}>
      {children}
      <div className="notices" role="status" aria-live="polite">
        {notices.map((notice) => (
          <button
            key={notice.id}
            type="button"
            title="Dismiss"
            className={`notices__item notices__item--${notice.tone}`}
            onClick={() => dismiss(notice.id)}
          >
            {notice.text}
          </button>
        ))}
      </div>
    </NotifyContext.Provider>
  )
}

export const useNotify = (): Notify => useContext(NotifyContext)

// The library's name for the same service.
export const NoticeProvider = NotificationsProvider
export const useNotices = useNotify
