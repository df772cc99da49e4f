// Named text styles: a size, a weight and a colour that screens pick by role instead of by numbers.
import type { CSSProperties } from "react"

type Size = "title" | "section" | "body" | "callout" | "caption"
type Colour = "primary" | "secondary" | "tertiary"
type Role = { size: Size; weight?: 500; colour?: Colour; mono?: true; tabular?: true; lineHeight?: number }

const listPrimary: Role = { size: "body", weight: 500, colour: "primary" }
const secondaryBody: Role = { size: "body", colour: "secondary" }
const tertiaryCallout: Role = { size: "callout", colour: "tertiary" }
const fieldLabel: Role = { size: "callout", weight: 500, colour: "secondary" }

export const TEXT_ROLES = {
  panelTitle: listPrimary,
  panelHeaderTitle: listPrimary,
  chatHeaderTitle: listPrimary,
  itemTitle: listPrimary,
  title: listPrimary,
  listPrimary,
  body: secondaryBody,
  bodySecondary: secondaryBody,
  caption: secondaryBody,
  emptyBody: secondaryBody,
  meta: tertiaryCallout,
  hint: tertiaryCallout,
  listSecondary: tertiaryCallout,
  listMeta: tertiaryCallout,
  tableHeader: tertiaryCallout,
  sidePanelEmpty: tertiaryCallout,
  menuHint: tertiaryCallout,
  label: fieldLabel,
  fieldLabel,
  sidePanelAction: { size: "callout", weight: 500, colour: "tertiary" },
  controlLabel: { size: "callout", weight: 500 },
  chipLabel: { size: "callout", weight: 500 },
  inlineAction: { size: "callout", weight: 500 },
  countMeta: { size: "caption", tabular: true, colour: "tertiary" },
  monoMeta: { size: "callout", mono: true, tabular: true, colour: "tertiary" },
  tinyChrome: { size: "caption", colour: "tertiary" },
  tinyBadge: { size: "caption", weight: 500 },
  emptyHeadline: { size: "title", weight: 500, colour: "primary" },
  menuItem: { size: "body", colour: "primary" },
  fieldInput: { size: "body", colour: "primary" },
  sidePanelRow: { size: "body" },
  bodySize: { size: "body" },
  captionSize: { size: "callout" },
  footnoteSize: { size: "callout" },
  chatHeaderTitleEditable: { size: "body", colour: "secondary" },
  readingBody: { size: "body", lineHeight: 1.6, colour: "secondary" },
  inspectorBody: { size: "body", lineHeight: 1.5, colour: "primary" },
  chatComposerInput: { size: "body", lineHeight: 1.45, colour: "primary" },
  chatCodeBlock: { size: "body", mono: true, lineHeight: 1.55, colour: "primary" },
  inlineCode: { size: "body", mono: true, colour: "primary" },
} satisfies Record<string, Role>

export type TextRole = keyof typeof TEXT_ROLES
export type TextTone = "error" | "success" | "accent"

const TONE_COLOURS: Record<TextTone, string> = {
  error: "var(--text-error)",
  success: "var(--text-success)",
  accent: "var(--accent)",
}

export function textRoleStyle(name: TextRole, tone?: TextTone): CSSProperties {
  const role: Role = TEXT_ROLES[name]
  return {
    fontSize: `var(--text-${role.size})`,
    fontWeight: role.weight,
    color: tone ? TONE_COLOURS[tone] : role.colour && `var(--text-${role.colour})`,
    fontFamily: role.mono ? "var(--font-mono)" : undefined,
    fontVariantNumeric: role.tabular ? "tabular-nums" : undefined,
    lineHeight: role.lineHeight,
  }
}
