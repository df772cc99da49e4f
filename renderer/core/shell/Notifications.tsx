// Short notices at the bottom of the window that any screen can raise.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react"
import { toastText } from "./toastText"

export type NoticeTone = "error" | "info"
/// A button inside the notice (for example "Undo"); running it also dismisses the notice.
export type NoticeAction = { label: string; run: () => void }
export type NoticeOptions = { action?: NoticeAction; lifetimeMs?: number }
export type Notice = { id: number; text: string; tone: NoticeTone; action?: NoticeAction }
export type Notify = {
  /// Returns the notice's id, for `dismiss`.
  notify: (text: string, tone?: NoticeTone, options?: NoticeOptions) => number
  notifyError: (failure: unknown, text: string) => void
  dismiss: (id: number) => void
}

const LIFETIME_MS: Record<NoticeTone, number> = { error: 6000, info: 3000 }
const NOTHING: Notify = { notify: () => 0, notifyError: () => {}, dismiss: () => {} }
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
    const notify = (text: string, tone: NoticeTone = "error", options: NoticeOptions = {}) => {
      const id = ++counter.current
      setNotices((was) => [...was, { id, text, tone, action: options.action }])
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), options.lifetimeMs ?? LIFETIME_MS[tone]),
      )
      return id
    }
    return { notify, notifyError: (failure, text) => void notify(toastText(failure, text), "error"), dismiss }
  }, [dismiss])

  return (
    <NotifyContext.Provider value={value}>
      {children}
      <div className="notices" role="status" aria-live="polite">
        {notices.map((notice) =>
          notice.action ? (
            <div key={notice.id} className={`notices__item notices__item--${notice.tone} notices__item--action`}>
              <span className="notices__text">{notice.text}</span>
              <button
                type="button"
                className="notices__action"
                onClick={() => {
                  dismiss(notice.id)
                  notice.action!.run()
                }}
              >
                {notice.action.label}
              </button>
            </div>
          ) : (
            <button
              key={notice.id}
              type="button"
              title="Dismiss"
              className={`notices__item notices__item--${notice.tone}`}
              onClick={() => dismiss(notice.id)}
            >
              {notice.text}
            </button>
          ),
        )}
      </div>
    </NotifyContext.Provider>
  )
}

export const useNotify = (): Notify => useContext(NotifyContext)

// The library's name for the same service.
export const NoticeProvider = NotificationsProvider
export const useNotices = useNotify
