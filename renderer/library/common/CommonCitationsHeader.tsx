import { GitFork, List, Network, RefreshCw } from "lucide-react"
import { Button, SegmentedControl } from "../../core/kit"

export type CommonCitationsMode = "list" | "network"

const MODES = [
  { value: "list", label: "List", icon: List },
  { value: "network", label: "Network", icon: Network },
] as const

type CommonCitationsHeaderProps = {
  collections: readonly string[]
  scope: string | null
  onScopeChange: (scope: string | null) => void
  mode: CommonCitationsMode
  onModeChange: (mode: CommonCitationsMode) => void
  loading: boolean
  onRefresh: () => void
}

export function CommonCitationsHeader(props: CommonCitationsHeaderProps) {
  const { collections, scope, loading } = props
  return (
    <div className="common-citations__header">
      <h2 className="common-citations__heading">
        <GitFork size={15} strokeWidth={1.8} aria-hidden />
        Common citations
        {scope !== null && <span className="common-citations__scope"> · in “{scope}”</span>}
      </h2>
      <div className="common-citations__actions">
        {collections.length > 0 && (
          <select
            className="common-citations__select"
            aria-label="Common citations scope"
            value={scope ?? ""}
            onChange={(event) => props.onScopeChange(event.target.value || null)}
          >
            <option value="">All references</option>
            {collections.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        )}
        <SegmentedControl value={props.mode} onChange={props.onModeChange} options={MODES} ariaLabel="View" />
        <Button
          variant="secondary"
          size="sm"
          icon={RefreshCw}
          className={loading ? "common-citations__refresh--spinning" : undefined}
          disabled={loading}
          onClick={props.onRefresh}
        >
          Refresh
        </Button>
      </div>
    </div>
  )
}
