// The flag of a translation's language, drawn here: the desktop's fonts may have no colour emoji for it, and a
// flag made of regional letters then shows as two empty boxes.
import { Globe } from "lucide-react"

const star = (x: number, y: number, r: number) =>
  Array.from({ length: 10 }, (_, i) => {
    const radius = i % 2 === 0 ? r : r * 0.4
    const angle = -Math.PI / 2 + (i * Math.PI) / 5
    return `${(x + radius * Math.cos(angle)).toFixed(2)},${(y + radius * Math.sin(angle)).toFixed(2)}`
  }).join(" ")

// 3 : 2 flags, 18 × 12 units.
const FLAGS: Record<string, { name: string; shapes: React.ReactNode }> = {
  ja: {
    name: "Japanese",
    shapes: (
      <>
        <rect width="18" height="12" fill="#fff" />
        <circle cx="9" cy="6" r="3.6" fill="#bc002d" />
      </>
    ),
  },
  zh: {
    name: "Chinese",
    shapes: (
      <>
        <rect width="18" height="12" fill="#de2910" />
        <polygon points={star(3, 3, 1.8)} fill="#ffde00" />
        {[
          [6, 1.2],
          [7.2, 2.4],
          [7.2, 4],
          [6, 5.2],
        ].map(([x, y]) => (
          <polygon key={`${x}-${y}`} points={star(x, y, 0.6)} fill="#ffde00" />
        ))}
      </>
    ),
  },
  ko: {
    name: "Korean",
    shapes: (
      <>
        <rect width="18" height="12" fill="#fff" />
        <path d="M6 6a3 3 0 0 1 6 0z" fill="#cd2e3a" />
        <path d="M6 6a3 3 0 0 0 6 0z" fill="#0047a0" />
        <circle cx="7.5" cy="6" r="1.5" fill="#cd2e3a" />
        <circle cx="10.5" cy="6" r="1.5" fill="#0047a0" />
        {[
          [2.6, 2.4, -35],
          [15.4, 2.4, 35],
          [2.6, 9.6, 35],
          [15.4, 9.6, -35],
        ].map(([x, y, turn]) => (
          <g key={`${x}-${y}`} transform={`rotate(${turn} ${x} ${y})`} fill="#000">
            <rect x={x - 1.2} y={y - 1.1} width="2.4" height="0.5" />
            <rect x={x - 1.2} y={y - 0.25} width="2.4" height="0.5" />
            <rect x={x - 1.2} y={y + 0.6} width="2.4" height="0.5" />
          </g>
        ))}
      </>
    ),
  },
  en: {
    name: "English",
    shapes: (
      <>
        <rect width="18" height="12" fill="#012169" />
        <path d="M0 0L18 12M18 0L0 12" stroke="#fff" strokeWidth="2.4" />
        <path d="M0 0L18 12M18 0L0 12" stroke="#c8102e" strokeWidth="0.8" />
        <path d="M9 0V12M0 6H18" stroke="#fff" strokeWidth="4" />
        <path d="M9 0V12M0 6H18" stroke="#c8102e" strokeWidth="2.4" />
      </>
    ),
  },
}

/// The flag of a translation's language `code`, or a globe for a language without one.
export function TranslationFlag({ code, size = 14 }: { code: string; size?: number }) {
  const flag = FLAGS[code]
  if (!flag) return <Globe size={size - 1} strokeWidth={1.8} aria-label={code} />
  return (
    <svg
      width={size}
      height={(size * 2) / 3}
      viewBox="0 0 18 12"
      role="img"
      aria-label={flag.name}
      data-flag={code}
      className="translation-flag"
    >
      {flag.shapes}
    </svg>
  )
}
