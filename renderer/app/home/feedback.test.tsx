import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, beforeEach, describe, expect, it } from "vitest"
import { startLoopbackServer, type LoopbackServer } from "../../test-support/loopbackServer"
import { feedbackHostSetting } from "../../core/stores/settings"
import { attachmentsTooLarge, FEEDBACK_ATTACHMENT_LIMIT, isValidReplyAddress } from "./feedback"
import { FeedbackDialog } from "./FeedbackDialog"

const MiB = 1024 * 1024

describe("feedback rules", () => {
  it.each([
    ["a@b.co", true],
    ["  ada@lab.example.org \t", true],
    ["first.last@uni.edu", true],
    ["ada@lab", false],
    ["ada@lab.", false],
    ["@lab.org", false],
    ["ada lovelace@lab.org", false],
    ["ada@@lab.org", false],
    ["", false],
  ])("the reply address %j is valid: %s", (address, valid) => expect(isValidReplyAddress(address)).toBe(valid))

  it.each([
    [[], false],
    [[10 * MiB], false],
    [[10 * MiB + 1], true],
    [[5 * MiB, 5 * MiB], false],
    [[5 * MiB, 5 * MiB, 1], true],
  ])("attachments of %j bytes are too large: %s", (sizes, tooLarge) =>
    expect(attachmentsTooLarge(sizes)).toBe(tooLarge),
  )
})

// A loaded machine can take seconds over the first request through the loopback server.
const slow = { timeout: 10_000 }

describe("FeedbackDialog", { timeout: 20_000 }, () => {
  let server: LoopbackServer
  let reply: { status: number; body: string }

  beforeEach(async () => {
    reply = { status: 200, body: "{}" }
    server = await startLoopbackServer((_, response) => {
      response.writeHead(reply.status, { "Content-Type": "application/json" })
      response.end(reply.body)
    })
    feedbackHostSetting.set(server.baseUrl)
  })
  afterEach(async () => {
    cleanup()
    await server.close()
  })

  const fill = (message: string, email: string, files: File[] = []) => {
    render(<FeedbackDialog onClose={() => {}} />)
    fireEvent.change(screen.getByLabelText("Message"), { target: { value: message } })
    fireEvent.change(screen.getByLabelText("Your email"), { target: { value: email } })
    if (files.length) fireEvent.change(screen.getByTestId("feedback-files"), { target: { files } })
    fireEvent.click(screen.getByRole("button", { name: "Send" }))
  }

  it("posts the trimmed message and address with each attachment's bytes in Base64, once per name", async () => {
    const first = new File(["%PDF-1"], "paper.pdf")
    const sameName = new File(["other bytes"], "paper.pdf")
    const log = new File([new Uint8Array([0, 255, 10])], "log.bin")
    fill("  The build froze.\n", "  ada@lab.org ", [first, sameName, log])

    expect(await screen.findByText("Thanks for your feedback!", {}, slow)).toBeTruthy()
    expect(server.requests).toHaveLength(1)
    const [request] = server.requests
    expect([request.method, request.url, request.headers["content-type"]]).toEqual([
      "POST",
      "/api/feedback",
      "application/json",
    ])
    expect(JSON.parse(request.body)).toEqual({
      message: "The build froze.",
      email: "ada@lab.org",
      attachments: [
        { filename: "paper.pdf", content: btoa("%PDF-1") },
        { filename: "log.bin", content: "AP8K" },
      ],
    })
  })

  it.each([
    ["the service's own error", { status: 422, body: '{"error":"Message is too short."}' }, "Message is too short."],
    [
      "a refusal without one",
      { status: 500, body: "oops" },
      "Couldn’t send right now — please try again, or email us directly.",
    ],
  ])("shows %s when the service refuses", async (_, answer, text) => {
    reply = answer
    fill("Hello", "ada@lab.org")
    expect((await screen.findByRole("alert", {}, slow)).textContent).toBe(text)
  })

  it("says the server cannot be reached when nothing answers", async () => {
    await server.close()
    fill("Hello", "ada@lab.org")
    expect((await screen.findByRole("alert", {}, slow)).textContent).toBe(
      "Couldn’t reach the server — check your connection, or email us directly.",
    )
  })

  it("refuses one byte over the attachment limit before any upload, and a bad address", async () => {
    fill("Hello", "ada@lab.org", [new File([new Uint8Array(FEEDBACK_ATTACHMENT_LIMIT + 1)], "big.bin")])
    expect((await screen.findByRole("alert", {}, slow)).textContent).toBe(
      "Attachments are too large (10 MB total max).",
    )
    fireEvent.change(screen.getByLabelText("Your email"), { target: { value: "ada@lab" } })
    fireEvent.click(screen.getByRole("button", { name: "Send" }))
    expect(await screen.findByText("Enter a valid email so we can reply.", {}, slow)).toBeTruthy()
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(server.requests).toHaveLength(0)
  })

  it("with no service set, says sending is not set up in this build and copies the message instead", async () => {
    feedbackHostSetting.set("  ")
    const copied: string[] = []
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: async (text: string) => void copied.push(text) },
      configurable: true,
    })
    try {
      fill("  The build froze.\n", "")
      const alert = await screen.findByRole("alert")
      expect(alert.textContent).toContain("Sending feedback is not set up in this build")
      expect(screen.queryByText(/check your connection/)).toBeNull()
      expect(screen.queryByText("Enter a valid email so we can reply.")).toBeNull()
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy message" })))
      expect(copied).toEqual(["The build froze."])
      expect(screen.getByText("Message copied")).toBeTruthy()
      expect(server.requests).toHaveLength(0)
    } finally {
      Reflect.deleteProperty(navigator, "clipboard")
    }
  })

  it("keeps the first 1500 characters of a longer message", () => {
    render(<FeedbackDialog onClose={() => {}} />)
    fireEvent.change(screen.getByLabelText("Message"), { target: { value: "x".repeat(1600) } })
    expect((screen.getByLabelText("Message") as HTMLTextAreaElement).value).toHaveLength(1500)
    expect(screen.getByText("1500/1500")).toBeTruthy()
  })
})
