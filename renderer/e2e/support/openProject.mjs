// Opens a project on disk the way a user does: recorded as a manuscript in a real engine, then chosen on the rail,
// with the Files view showing `shownFile` (if one is named).
import { engineReady } from "./engine.mjs"

export async function openProject({ openApp, startEngine }, project, shownFile = "main.tex") {
  const engine = await startEngine()
  await engineReady(engine)
  await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title: "Quokkas", root: project.root, status: "drafting" }),
  })
  const app = await openApp({ engine, commands: project.commands })
  project.events.emit = app.host.emit
  await app.page
    .getByRole("navigation", { name: "Sections" })
    .getByRole("button", { name: "Quokkas" })
    .click({ timeout: 15000 })
  await app.page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Files" }).click()
  const files = app.page.getByRole("navigation", { name: "Project files" })
  if (shownFile) await files.getByText(shownFile).waitFor()
  return { ...app, engine, files }
}
