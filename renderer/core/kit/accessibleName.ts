import { isValidElement, type ReactNode } from "react"

/// Whether children render text that names their element: a non-blank text or a number, looked for
/// through nested lists (not inside child elements, whose text may be hidden from assistive technology).
export function hasTextName(children: ReactNode): boolean {
  if (typeof children === "string") return children.trim() !== ""
  if (typeof children === "number") return true
  if (Array.isArray(children)) return children.some(hasTextName)
  return false
}

type NamedProps = { "aria-label"?: string; "aria-labelledby"?: string; children?: ReactNode }

export function elementHasName(element: ReactNode): boolean {
  if (!isValidElement<NamedProps>(element)) return false
  const { props } = element
  return Boolean(props["aria-label"] || props["aria-labelledby"]) || hasTextName(props.children)
}
