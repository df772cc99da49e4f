// The engine's citation suggestions for the manuscript text, each citable when it has a key.
import { Sparkles } from "lucide-react"
import { Button, Tooltip } from "../../core/kit"
import type { CitationSuggestion } from "./bibliography"

type CitationSuggestionsProps = {
  suggestions: readonly CitationSuggestion[]
  loading: boolean
  ran: boolean
  disabled: boolean
  run: () => Promise<void>
  onCite: (suggestion: CitationSuggestion) => void
}

export function CitationSuggestions({ suggestions, loading, ran, disabled, run, onCite }: CitationSuggestionsProps) {
  return (
    <section className="references-panel__section" aria-label="Suggestions">
      <Button
        variant="secondary"
        size="sm"
        icon={Sparkles}
        className="references-panel__suggest"
        disabled={loading || disabled}
        onClick={() => void run()}
      >
        {loading ? "Suggesting..." : "Suggest citations"}
      </Button>
      {ran && !loading && suggestions.length === 0 && (
        <p className="references-panel__note">No local citations matched this draft.</p>
      )}
      {suggestions.map((suggestion) => (
        <article key={suggestion.paper_id} className="references-panel__card">
          <div className="references-panel__card-head">
            <span className="references-panel__key">{suggestion.citekey || suggestion.paper_id}</span>
            <span
              className={
                suggestion.strength === "strong" ? "references-panel__strength--strong" : "references-panel__strength"
              }
            >
              {suggestion.strength}
            </span>
            <span className="kit-bar__spacer" />
            {suggestion.citekey && (
              <Tooltip label="Insert cite at cursor">
                <button type="button" className="references-panel__cite" onClick={() => onCite(suggestion)}>
                  + cite
                </button>
              </Tooltip>
            )}
          </div>
          <p className="references-panel__card-title">{suggestion.title}</p>
          <p className="references-panel__why">{suggestion.why}</p>
        </article>
      ))}
    </section>
  )
}
