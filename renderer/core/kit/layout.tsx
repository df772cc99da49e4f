// Layout primitives: the screen frame, flex stacks and rows, scroll areas and bars.
import { useRef, type CSSProperties, type ElementType, type ReactNode, type Ref } from "react"
import { PanelRoomProvider } from "./panelRoom"

export type Gap = "none" | "xs" | "sm" | "md" | "lg" | "xl"
const gapValue = (gap: Gap) => (gap === "none" ? 0 : `var(--spacing-${gap})`)
const cx = (...names: (string | false | undefined)[]) => names.filter(Boolean).join(" ")

type FrameProps = {
  statusBar?: ReactNode
  rootClassName?: string
  mainRef?: Ref<HTMLElement>
  left?: ReactNode
  centerBar?: ReactNode
  center?: ReactNode
  right?: ReactNode
  /// The width the centre keeps before a side panel yields (page pixels); by default the frame's usual reserve.
  reserve?: number
  children?: ReactNode
}

/// A full-height screen: [left, main (centre bar over centre), right] when any slot is given, else the children.
export function AppFrame({
  statusBar,
  rootClassName,
  mainRef,
  left,
  centerBar,
  center,
  right,
  reserve,
  children,
}: FrameProps) {
  const slotted = left !== undefined || centerBar !== undefined || center !== undefined || right !== undefined
  const row = useRef<HTMLDivElement>(null)
  return (
    <div className={cx("kit-frame", rootClassName)}>
      {slotted ? (
        <div className="kit-frame__row" ref={row}>
          <PanelRoomProvider row={() => row.current} reserve={reserve}>
            {left}
            <main className="kit-frame__main" ref={mainRef}>
              {centerBar}
              <div className="kit-frame__center">{center}</div>
            </main>
            {right}
          </PanelRoomProvider>
        </div>
      ) : (
        children
      )}
      {statusBar}
    </div>
  )
}

export const ScreenLayout = AppFrame

type FlexProps = {
  gap?: Gap
  align?: CSSProperties["alignItems"]
  as?: ElementType
  className?: string
  style?: CSSProperties
  children?: ReactNode
}

export function Stack({ gap = "sm", align, as: Element = "div", className, style, children }: FlexProps) {
  return (
    <Element className={cx("kit-stack", className)} style={{ gap: gapValue(gap), alignItems: align, ...style }}>
      {children}
    </Element>
  )
}

export function Row({
  gap = "sm",
  align = "center",
  justify,
  as: Element = "div",
  className,
  style,
  children,
}: FlexProps & { justify?: CSSProperties["justifyContent"] }) {
  return (
    <Element
      className={cx("kit-row", className)}
      style={{ gap: gapValue(gap), alignItems: align, justifyContent: justify, ...style }}
    >
      {children}
    </Element>
  )
}

type ScrollAreaProps = {
  padding?: "none" | "sm" | "md" | "lg"
  gutter?: boolean
  className?: string
  children?: ReactNode
}

export function ScrollArea({ padding = "none", gutter = true, className, children }: ScrollAreaProps) {
  return (
    <div
      className={cx("kit-scroll", className)}
      style={{
        padding: padding === "none" ? 0 : `var(--spacing-${padding})`,
        scrollbarGutter: gutter ? "stable" : "auto",
      }}
    >
      {children}
    </div>
  )
}

type BarProps = { bordered?: boolean; size?: "default" | "sub"; className?: string; children?: ReactNode }

export function PanelBar({ bordered = true, size = "default", className, children }: BarProps) {
  return (
    <div className={cx("kit-bar", size === "sub" && "kit-bar--sub", bordered && "kit-bar--bordered", className)}>
      {children}
    </div>
  )
}

export function PanelHeader({
  title,
  actions,
  ...bar
}: Omit<BarProps, "children"> & { title: ReactNode; actions?: ReactNode }) {
  return (
    <PanelBar {...bar}>
      <div className="kit-bar__title">{title}</div>
      {actions && <div className="kit-bar__actions">{actions}</div>}
    </PanelBar>
  )
}

export function SectionBar({
  title,
  actions,
  ...bar
}: Omit<BarProps, "children"> & { title: ReactNode; actions?: ReactNode }) {
  return (
    <PanelHeader
      size="sub"
      title={<span className="kit-bar__section-title">{title}</span>}
      actions={actions}
      {...bar}
    />
  )
}
