// Who the user is, the contact address, and their data: export it or erase it.
import { useState } from "react"
import { getBridge, getLibraryBridge, getProjectBridge } from "../../core/bridge/bridge"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { pendingSaves } from "../../core/shell/pendingSaves"
import { Button, Card, SettingBlock } from "../../core/kit"
import { useProfile } from "../../core/stores/profileStore"
import { emailSetting, useEmail } from "../../core/stores/settings"
import { useBibtexExport } from "../../library/useBibtexExport"
import { deleteFailedText, eraseLocalData, page, removeLocalRecords } from "./eraseLocalData"

export function AccountSection() {
  const { profile, update } = useProfile()
  const email = useEmail()
  const client = useEngineClient()
  const exporter = useBibtexExport(client)
  const [eraseOpen, setEraseOpen] = useState(false)

  return (
    <>
      <Card className="settings__card">
        <div className="settings__card-title">Local workspace</div>
        <div className="settings__muted">Runs on this device — no sign-in</div>
      </Card>
      <SettingBlock label="Your name" description="Shown on your profile card in the rail.">
        <input
          className="kit-input settings__input"
          aria-label="Your name"
          value={profile.name}
          onChange={(event) => update({ name: event.target.value })}
        />
      </SettingBlock>
      <SettingBlock
        label="Contact email"
        description="Used only with external Discover searches so OpenAlex and Crossref can route requests through their polite pools."
      >
        <input
          className="kit-input settings__input"
          type="email"
          aria-label="Contact email"
          placeholder="you@university.edu"
          defaultValue={email}
          onChange={(event) => emailSetting.set(event.target.value.trim())}
        />
      </SettingBlock>
      {/* "this computer", not a brand of computer: the app runs on Linux and Windows. */}
      <SettingBlock
        label="Your data"
        description="Everything lives on this computer. Export it, or erase it — no account, no server copy."
      />
      <div className="settings__row">
        <Button
          variant="secondary"
          size="sm"
          disabled={!client || exporter.exporting}
          onClick={() => void exporter.run({ filename: "library.bib" })}
        >
          Export library as BibTeX
        </Button>
        <Button variant="danger-outline" size="sm" disabled={!client} onClick={() => setEraseOpen(true)}>
          Delete all local data
        </Button>
      </div>
      {exporter.status && <div className="settings__status">{exporter.status}</div>}
      {eraseOpen && client && (
        <ErasePanel resetEngine={() => client.admin.reset("DELETE")} onCancel={() => setEraseOpen(false)} />
      )}
    </>
  )
}

function ErasePanel({ resetEngine, onCancel }: { resetEngine: () => Promise<unknown>; onCancel: () => void }) {
  const [confirm, setConfirm] = useState("")
  const [status, setStatus] = useState<string | null>(null)
  const erase = async () => {
    setStatus("Deleting…")
    const bridge = getBridge()
    const library = getLibraryBridge()
    const project = getProjectBridge()
    try {
      await eraseLocalData({
        finishSaves: () => pendingSaves.flushAll(),
        resetEngine,
        clearStore: library ? () => library.clearStore() : undefined,
        forgetFolders: project ? () => project.forgetRoots() : undefined,
        removeLocalRecords: () => removeLocalRecords(window.localStorage),
        clearWebData: bridge ? () => bridge.clearWebData() : undefined,
        reload: () => page.reload(),
      })
    } catch (error) {
      setStatus(deleteFailedText(error))
    }
  }
  return (
    <div className="settings__erase">
      <p>
        This erases every reference, attached PDF with its highlights and notes, index, and manuscript link on this
        computer. Type <strong className="settings__code">DELETE</strong> to confirm.
      </p>
      <p>
        It also erases your manuscripts’ deadlines, statuses and target venues, every review with its notes, and the
        assistant’s conversations.
      </p>
      <p>
        Your name, theme and other settings, the status categories you added, your tracked venues and the Plan’s list of
        manuscripts go too.
      </p>
      <p className="settings__muted">
        Your manuscript folders stay as they are, and so do their version history and LaTeX build files; open a folder
        again to bring it back to the Plan.
      </p>
      <input
        className="kit-input settings__input"
        aria-label="Type DELETE to confirm"
        value={confirm}
        onChange={(event) => setConfirm(event.target.value)}
      />
      <div className="settings__row">
        <Button variant="danger" size="sm" disabled={confirm !== "DELETE"} onClick={() => void erase()}>
          Erase everything
        </Button>
        <Button
          variant="ghost"
          size="sm"
          onClick={() => {
            setConfirm("")
            onCancel()
          }}
        >
          Cancel
        </Button>
      </div>
      {status && <div className="settings__status">{status}</div>}
    </div>
  )
}
