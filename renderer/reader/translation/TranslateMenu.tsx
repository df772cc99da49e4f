import { useRef, useState } from "react"
import { ChevronDown, Languages } from "lucide-react"
import { Popover } from "../../core/kit"
import { TRANSLATION_LANGUAGES } from "./translationRun"

/// "Translate" and its menu of languages; choosing one asks the reader to open that translation.
export function TranslateMenu({ onTranslate }: { onTranslate(code: string): void }) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLDivElement>(null)
  return (
    <div className="translate-menu" ref={anchor}>
      <button
        type="button"
        className="translate-menu__button"
        aria-label="Translate"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <Languages size={14} aria-hidden />
        Translate
        <ChevronDown size={12} aria-hidden className={open ? "translate-menu__chevron--open" : undefined} />
      </button>
      {open && (
        <Popover
          onClose={() => setOpen(false)}
          closeOnEscape
          insideRef={anchor}
          anchorClassName="translate-menu__popover"
          width={160}
          padding="xs"
          role="menu"
          ariaLabel="Translate into"
        >
          {TRANSLATION_LANGUAGES.map((language) => (
            <button
              key={language.code}
              type="button"
              role="menuitem"
              className="translate-menu__item"
              onClick={() => {
                setOpen(false)
                onTranslate(language.code)
              }}
            >
              {language.label}
            </button>
          ))}
        </Popover>
      )}
    </div>
  )
}
