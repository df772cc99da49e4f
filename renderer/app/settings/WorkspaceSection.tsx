// Where "New manuscript" puts its folders: the stored choice, else the shell's default.
import { useEffect, useState } from "react"
import { getProjectBridge } from "../../core/bridge/bridge"
import { Button, SettingBlock } from "../../core/kit"
import { manuscriptsDirSetting, useManuscriptsDir } from "../../core/stores/settings"

export function WorkspaceSection() {
  const stored = useManuscriptsDir()
  const [fallback, setFallback] = useState<string | null>(null)

  useEffect(() => {
    let live = true
    getProjectBridge()
      ?.defaultBaseDir()
      .then((folder) => live && typeof folder === "string" && setFallback(folder))
      .catch(() => {})
    return () => {
      live = false
    }
  }, [])

  const shown = stored || fallback
  const change = async () => {
    const folder = await getProjectBridge()
      ?.chooseBaseDir()
      .catch(() => null)
    if (folder) manuscriptsDirSetting.set(folder)
  }
  // The folder lies outside every open project, so the project-scoped reveal would show nothing.
  const reveal = () => {
    if (shown)
      void getProjectBridge()
        ?.revealBaseDir(shown)
        .catch(() => {})
  }

  return (
    <>
      <SettingBlock
        label="Manuscripts folder"
        description="Where “New manuscript” creates its folder and main.tex. Each manuscript becomes a subfolder here — no save dialog."
      />
      <div className="settings__path" title={shown ?? undefined}>
        {shown ?? "Loading…"}
      </div>
      <div className="settings__row">
        <Button variant="secondary" size="sm" onClick={() => void change()}>
          Change…
        </Button>
        <Button variant="ghost" size="sm" disabled={!shown} onClick={reveal}>
          Show in file manager
        </Button>
        {stored && (
          <Button variant="ghost" size="sm" onClick={() => manuscriptsDirSetting.set("")}>
            Reset to default
          </Button>
        )}
      </div>
    </>
  )
}
