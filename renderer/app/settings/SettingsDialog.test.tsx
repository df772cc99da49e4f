import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { installFakeBridge } from "../../test-support/fakeBridge"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { EngineClient } from "../../core/engine/engineClient"
import { emailSetting, manuscriptsDirSetting } from "../../core/stores/settings"
import { eraseLocalData, page, removeLocalRecords } from "./eraseLocalData"
import { SettingsDialog } from "./SettingsDialog"

afterEach(cleanup)

const slow = { timeout: 10_000 }

const engineWith = (members: Record<string, unknown>) => ({ admin: {}, ...members }) as unknown as EngineClient

describe("erasing local data", () => {
  it("finishes pending saves, resets the engine, clears the PDF store, forgets the opened folders, removes the page's records and the web view's copies, then reloads", async () => {
    const steps: string[] = []
    await eraseLocalData({
      finishSaves: async () => void steps.push("saves"),
      resetEngine: async () => void steps.push("reset"),
      clearStore: async () => void steps.push("clear store"),
      forgetFolders: async () => void steps.push("forget folders"),
      removeLocalRecords: () => steps.push("records"),
      clearWebData: async () => void steps.push("web data"),
      reload: () => steps.push("reload"),
    })
    expect(steps).toEqual(["saves", "reset", "clear store", "forget folders", "records", "web data", "reload"])
  })

  it("stops at the first failing step, keeping every record", async () => {
    const steps: string[] = []
    const run = eraseLocalData({
      resetEngine: async () => void steps.push("reset"),
      clearStore: async () => Promise.reject(new Error("store locked")),
      removeLocalRecords: () => steps.push("records"),
      reload: () => steps.push("reload"),
    })
    await expect(run).rejects.toThrow("store locked")
    expect(steps).toEqual(["reset"])
  })

  it("removes every fenk. fenk: and wq. record and nothing else", () => {
    localStorage.clear()
    for (const key of ["fenk.profile", "fenk:chat:explore", "wq.activity", "fenkish", "other.fenk.x", "wq"])
      localStorage.setItem(key, "1")
    removeLocalRecords(localStorage)
    expect(Object.keys(localStorage).sort()).toEqual(["fenkish", "other.fenk.x", "wq"])
  })
})

// The first render of the dialog loads every section's module: seconds on a loaded machine.
describe("SettingsDialog", { timeout: 20_000 }, () => {
  it.each([
    ["delete", false],
    ["DELETE ", false],
    [" DELETE", false],
    ["DELETE", true],
  ])("with %j typed, Erase everything is enabled: %s", (typed, enabled) => {
    render(
      <TestEngineProvider client={engineWith({})}>
        <SettingsDialog onClose={() => {}} />
      </TestEngineProvider>,
    )
    fireEvent.click(screen.getByRole("button", { name: "Delete all local data" }))
    fireEvent.change(screen.getByLabelText("Type DELETE to confirm"), { target: { value: typed } })
    expect((screen.getByRole("button", { name: "Erase everything" }) as HTMLButtonElement).disabled).toBe(!enabled)
  })

  const eraseFromDialog = () => {
    fireEvent.click(screen.getByRole("button", { name: "Delete all local data" }))
    fireEvent.change(screen.getByLabelText("Type DELETE to confirm"), { target: { value: "DELETE" } })
    fireEvent.click(screen.getByRole("button", { name: "Erase everything" }))
  }

  it("erases the engine, the PDF store, the opened folders, the page's records and the web view's copies before reloading", async () => {
    const steps: string[] = []
    const installed = installFakeBridge({
      library_clear_store: () => void steps.push("clear store"),
      project_forget_roots: () => void steps.push("forget folders"),
      app_clear_web_data: () => void steps.push(`web data after ${Object.keys(localStorage).sort().join(", ")}`),
    })
    const reload = vi.spyOn(page, "reload").mockImplementation(() => {
      steps.push(`reload with ${Object.keys(localStorage).sort().join(", ")}`)
    })
    localStorage.clear()
    localStorage.setItem("fenk.profile", "{}")
    localStorage.setItem("wq.session.tabs", "{}")
    localStorage.setItem("other", "kept")
    const reset = async (confirm: string) => void steps.push(`reset ${confirm}`)
    render(
      <TestEngineProvider client={engineWith({ admin: { reset } })}>
        <SettingsDialog onClose={() => {}} />
      </TestEngineProvider>,
    )
    eraseFromDialog()
    await waitFor(() => expect(reload).toHaveBeenCalled(), slow)
    expect(steps).toEqual([
      "reset DELETE",
      "clear store",
      "forget folders",
      "web data after other",
      "reload with other",
    ])
    reload.mockRestore()
    installed.uninstall()
  })

  it("shows a failed erase with its message and goes no further", async () => {
    const installed = installFakeBridge({ library_clear_store: () => null })
    const reset = vi.fn(async () => Promise.reject(new Error("engine busy")))
    render(
      <TestEngineProvider client={engineWith({ admin: { reset } })}>
        <SettingsDialog onClose={() => {}} />
      </TestEngineProvider>,
    )
    eraseFromDialog()
    expect(await screen.findByText("Delete failed: engine busy", {}, slow)).toBeTruthy()
    expect(reset).toHaveBeenCalledWith("DELETE")
    expect(installed.fake.callsOf("library_clear_store")).toEqual([])
    installed.uninstall()
  })

  it("without an engine, both data buttons are disabled", () => {
    render(<SettingsDialog onClose={() => {}} />)
    for (const name of ["Export library as BibTeX", "Delete all local data"])
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true)
  })

  it("stores the contact address trimmed", () => {
    render(<SettingsDialog onClose={() => {}} />)
    fireEvent.change(screen.getByLabelText("Contact email"), { target: { value: "  ada@lab.org " } })
    expect(emailSetting.get()).toBe("ada@lab.org")
  })

  it("opens on the language section, which the navigation does not list", () => {
    render(<SettingsDialog section="language" onClose={() => {}} />)
    expect(screen.getByRole("heading", { name: "Language" })).toBeTruthy()
    expect(screen.getByLabelText("Display language")).toBeTruthy()
    const nav = screen.getByRole("navigation", { name: "Settings sections" })
    expect(nav.textContent).not.toContain("Language")
  })

  it("shows the stored folder until it is reset, then the shell's default, and reveals the folder shown", async () => {
    const installed = installFakeBridge({
      project_default_base_dir: () => "/home/ada/Documents/Fenk",
      project_reveal_base_dir: () => null,
    })
    manuscriptsDirSetting.set("/data/papers")
    render(<SettingsDialog section="workspace" onClose={() => {}} />)
    expect(screen.getByText("/data/papers")).toBeTruthy()
    fireEvent.click(screen.getByRole("button", { name: "Reset to default" }))
    expect(await screen.findByText("/home/ada/Documents/Fenk", {}, slow)).toBeTruthy()
    expect(screen.queryByRole("button", { name: "Reset to default" })).toBeNull()
    fireEvent.click(screen.getByRole("button", { name: "Show in file manager" }))
    await waitFor(
      () => expect(installed.fake.callsOf("project_reveal_base_dir")).toEqual([{ path: "/home/ada/Documents/Fenk" }]),
      slow,
    )
    installed.uninstall()
  })
})
