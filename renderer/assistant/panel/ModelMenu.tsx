// The composer's model picker: a button with the provider's readiness and the chosen model, and a menu of the
// models of every provider that can run.
import { useRef, useState } from "react"
import { Check, ChevronDown } from "lucide-react"
import { Popover, StatusDot } from "../../core/kit"
import type { AgentModel } from "../agentClient"
import { AGENT_PROVIDERS, type AgentProviderId } from "../../core/stores/agentProviders"
import type { ModelsState } from "./modelsStore"
import {
  isModelSelected,
  isProviderReady,
  modelGroups,
  NO_MODELS_TEXT,
  type ProviderStatusMap,
} from "./providerReadiness"

type ModelMenuProps = {
  provider: AgentProviderId
  model: string | undefined
  label: string | null
  ready: boolean
  models: ModelsState
  statuses: ProviderStatusMap
  onPick: (model: AgentModel) => void
}

export function ModelMenu({ provider, model, label, ready, models, statuses, onPick }: ModelMenuProps) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLDivElement>(null)
  const displayName = AGENT_PROVIDERS.find((p) => p.id === provider)!.displayName
  const groups = modelGroups(models.models)
  return (
    <div className="assistant-model" ref={anchor}>
      <button
        type="button"
        className="assistant-model__button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <StatusDot tone={ready ? "success" : "warning"} />
        <span>{label ?? displayName}</span>
        <ChevronDown size={12} aria-hidden />
      </button>
      {open && (
        <Popover
          onClose={() => setOpen(false)}
          closeOnEscape
          insideRef={anchor}
          anchorClassName="assistant-model__menu"
          placement="above"
          width={260}
          role="menu"
          ariaLabel="Models"
        >
          <div className="assistant-model__list">
            {!models.loaded ? (
              <div className="assistant-model__note">Loading models…</div>
            ) : groups.length === 0 ? (
              <div className="assistant-model__note">{NO_MODELS_TEXT}</div>
            ) : (
              groups.map((group) => (
                <div key={group.provider} role="group" aria-label={group.vendorName}>
                  <div className="assistant-model__vendor">{group.vendorName}</div>
                  {group.models.map((item) => {
                    const selected = isModelSelected(item, provider, model)
                    return (
                      <button
                        key={item.id}
                        type="button"
                        role="menuitemradio"
                        aria-checked={selected}
                        className="assistant-model__item"
                        title={item.detail}
                        disabled={statuses[item.provider] !== undefined && !isProviderReady(statuses[item.provider])}
                        onClick={() => {
                          setOpen(false)
                          onPick(item)
                        }}
                      >
                        <span className="assistant-model__check">{selected && <Check size={12} aria-hidden />}</span>
                        <span>{item.label}</span>
                        {item.isDefault && <span className="assistant-model__tag">default</span>}
                      </button>
                    )
                  })}
                </div>
              ))
            )}
          </div>
        </Popover>
      )}
    </div>
  )
}
