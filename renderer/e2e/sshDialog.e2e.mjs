import { test } from "./support/harness.mjs"

test("Add manuscript offers Connect via SSH, whose dialog shows why this build cannot connect", async ({ openApp }) => {
  const { page } = await openApp()
  await page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Add manuscript" }).hover()
  await page.getByRole("menuitem", { name: /Connect via SSH/ }).click()
  const dialog = page.getByRole("dialog", { name: "Connect via SSH" })
  const connect = dialog.getByRole("button", { name: "Connect", exact: true })
  await dialog.getByLabel("SSH host").fill("  ada@lab ")
  if (!(await connect.isDisabled())) throw new Error("Connect is enabled without a remote folder")
  await dialog.getByLabel("Remote project folder").fill("/home/ada/paper")
  await connect.click()
  await dialog.getByRole("alert").getByText("Connecting over SSH is not supported in this build yet").waitFor()
})
