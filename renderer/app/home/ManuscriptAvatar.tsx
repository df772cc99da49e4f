import { initialsOf } from "../../core/stores/profileStore"

export function avatarHue(seed: string): number {
  let hue = 0
  for (let i = 0; i < seed.length; i++) hue = (hue * 31 + seed.charCodeAt(i)) % 360
  return hue
}

/// A rounded square with the name's initials; its colour comes from the seed, so a rename keeps it.
export function ManuscriptAvatar({
  name,
  seed,
  size = 32,
  faded,
}: {
  name: string
  seed?: string
  size?: number
  faded?: boolean
}) {
  const hue = avatarHue(seed || name)
  return (
    <span
      className={faded ? "manuscript-avatar manuscript-avatar--faded" : "manuscript-avatar"}
      aria-hidden
      style={{
        width: size,
        height: size,
        fontSize: size * 0.36,
        background: `hsl(${hue} 58% 90%)`,
        color: `hsl(${hue} 52% 30%)`,
      }}
    >
      {initialsOf(name)}
    </span>
  )
}
