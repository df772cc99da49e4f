// Translating an abstract through the engine's text translator, remembering each result while mounted.
import { useCallback, useEffect, useRef, useState } from "react"
import { useEngineClient } from "../../core/engine/useEngineClient"

export function useAbstractTranslation() {
  const client = useEngineClient()
  const [result, setResult] = useState<string | null>(null)
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const remembered = useRef(new Map<string, string>())
  const mounted = useRef(true)
  useEffect(() => {
    mounted.current = true
    return () => void (mounted.current = false)
  }, [])

  const translate = useCallback(
    async (text: string, targetLang = "ko", sourceLang = "auto") => {
      const trimmed = text.trim()
      if (!client || !trimmed) return
      const key = `${sourceLang}:${targetLang}:${trimmed}`
      const known = remembered.current.get(key)
      if (known !== undefined) return setResult(known)
      setLoading(true)
      setError(null)
      try {
        const reply = await client.translations.text({
          text: trimmed,
          source_lang: sourceLang,
          target_lang: targetLang,
        })
        const translated = String(reply?.target_text ?? "")
        remembered.current.set(key, translated)
        if (mounted.current) setResult(translated)
      } catch (failure) {
        if (mounted.current) setError(failure instanceof Error ? failure.message : String(failure))
      } finally {
        if (mounted.current) setLoading(false)
      }
    },
    [client],
  )
  return { result, loading, error, translate }
}
