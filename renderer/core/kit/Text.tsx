import type { CSSProperties, ElementType, ReactNode } from "react"
import { textRoleStyle, type TextRole, type TextTone } from "./textRoles"

type TextProps = {
  role?: TextRole
  tone?: TextTone
  as?: ElementType
  className?: string
  style?: CSSProperties
  title?: string
  id?: string
  children?: ReactNode
}

/// Text in one of the named roles; a tone replaces the role's colour.
export function Text({ role = "body", tone, as: Element = "span", style, ...rest }: TextProps) {
  return <Element {...rest} style={{ ...textRoleStyle(role, tone), ...style }} />
}
