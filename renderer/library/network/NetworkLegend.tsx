const VENUE_SWATCHES = [
  ["journal", "var(--color-cat-teal)"],
  ["conference", "var(--color-cat-pink)"],
  ["preprint", "var(--color-status-published)"],
  ["other", "var(--text-tertiary)"],
] as const

export function NetworkLegend() {
  return (
    <div className="citation-network__legend">
      <div className="citation-network__legend-row">
        <Swatch color="var(--accent)" />
        your papers
      </div>
      <div className="citation-network__legend-row">
        {VENUE_SWATCHES.map(([name, color]) => (
          <span key={name} className="citation-network__legend-item">
            <Swatch color={color} />
            {name}
          </span>
        ))}
      </div>
      <div className="citation-network__legend-caption">size = how many of yours cite it</div>
    </div>
  )
}

function Swatch({ color }: { color: string }) {
  return <span className="citation-network__swatch" style={{ background: color }} aria-hidden />
}
