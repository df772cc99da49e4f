// The dialog a new, empty manuscript offers once: which kind of file to start with.
import { FileCode, FileText, FileType } from "lucide-react"
import { ModalDialog } from "../core/kit"
import type { ManuscriptFormat } from "../core/project/starterManuscriptFiles"

const FORMATS: { format: ManuscriptFormat; label: string; hint: string; icon: typeof FileText }[] = [
  { format: "markdown", label: "Markdown", hint: "Lightweight prose with simple, readable syntax.", icon: FileText },
  { format: "latex", label: "LaTeX", hint: "Full typesetting — math, figures, and citations.", icon: FileCode },
]

type FormatPickerProps = {
  manuscriptName: string
  onSelect: (format: ManuscriptFormat) => void
  onClose: () => void
}

export function FormatPicker({ manuscriptName, onSelect, onClose }: FormatPickerProps) {
  return (
    <ModalDialog title="Choose a starting format" onClose={onClose} closeLabel="Skip" width={460}>
      <p className="format-picker__lead">
        Start “{manuscriptName}” in one of these formats. You can add more files anytime.
      </p>
      <div className="format-picker__choices">
        {FORMATS.map(({ format, label, hint, icon: Icon }) => (
          <button key={format} type="button" className="format-picker__choice" onClick={() => onSelect(format)}>
            <Icon size={18} aria-hidden />
            <span className="format-picker__label">{label}</span>
            <span className="format-picker__hint">{hint}</span>
          </button>
        ))}
        <button type="button" className="format-picker__choice" disabled>
          <FileType size={18} aria-hidden />
          <span className="format-picker__label">Word</span>
          <span className="format-picker__hint">.docx editing isn’t available yet.</span>
          <span className="format-picker__soon">Coming soon</span>
        </button>
      </div>
    </ModalDialog>
  )
}
