// Asked when the project has several .tex files and none is named main.tex.
import { Button } from "../../core/kit"
import type { MainTexCandidate } from "./mainTex"

type MainTexPickerProps = {
  projectName: string
  candidates: readonly MainTexCandidate[]
  onChoose: (path: string) => void
}

export function MainTexPicker({ projectName, candidates, onChoose }: MainTexPickerProps) {
  return (
    <section className="wq-main-tex-picker" aria-label="Main TeX file">
      <h2 className="wq-main-tex-picker__title">{projectName || "Project"}</h2>
      <p className="wq-main-tex-picker__lead">Choose the main TeX file for this manuscript.</p>
      <div className="wq-main-tex-picker__choices">
        {candidates.map((candidate) => (
          <Button key={candidate.path} variant="secondary" onClick={() => onChoose(candidate.path)}>
            {candidate.path}
          </Button>
        ))}
      </div>
    </section>
  )
}
