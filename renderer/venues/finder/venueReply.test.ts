import { describe, expect, it } from "vitest"
import { isPublicHttpUrl, parseVenueReply } from "./venueReply"

describe("isPublicHttpUrl", () => {
  it.each([
    ["https://cfp.example.org/2030", true],
    ["http://example.com", true],
    ["HTTPS://Example.COM/x?y=1", true],
    ["https://example.org./", false], // a trailing dot leaves an empty last label
    ["http://localhost/cfp", false],
    ["http://localhost:8080", false],
    ["https://127.0.0.1/cfp", false],
    ["http://[::1]/", false],
    ["https://10.0.0.7", false],
    ["https://example.c0m", false],
    ["https://example.x", false],
    ["ftp://example.org/cfp", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["example.org/cfp", false],
    ["", false],
  ])("%s → %s", (text, expected) => expect(isPublicHttpUrl(text)).toBe(expected))
})

const reply = (...candidates: unknown[]) => JSON.stringify({ candidates })

describe("parseVenueReply", () => {
  it("reads a bare object, a fenced block marked json, and prose around a fence", () => {
    const body = reply({ venueName: "Journal of Tests", kind: "Journal" })
    for (const answer of [body, "```json\n" + body + "\n```", "Here they are:\n\n```\n" + body + "\n```\nGood luck."])
      expect(parseVenueReply(answer).map((c) => c.venueName)).toEqual(["Journal of Tests"])
  })

  it("takes the first fenced block when there are several", () => {
    const answer = "```json\n" + reply({ venueName: "First" }) + "\n```\n```json\n" + reply({ venueName: "Second" })
    expect(parseVenueReply(answer + "\n```")[0].venueName).toBe("First")
  })

  it("trims every text and fills the missing members", () => {
    const [candidate] = parseVenueReply(
      reply({
        venueName: "  Journal of Tests ",
        acronym: " JT ",
        kind: "Special issue",
        venueId: " jt ",
        reasoning: " Fits. ",
        deadline: " 2030-06-30 ",
        deadlineSourceUrl: " https://cfp.example.org/jt ",
        homepage: " https://example.org/jt ",
        confidence: 0.8,
      }),
    )
    expect(candidate).toEqual({
      venueName: "Journal of Tests",
      acronym: "JT",
      kind: "Special issue",
      venueId: "jt",
      reasoning: "Fits.",
      deadline: "2030-06-30",
      deadlineSourceUrl: "https://cfp.example.org/jt",
      homepage: "https://example.org/jt",
      confidence: 0.8,
    })
    expect(parseVenueReply(reply({ venueName: "Bare", acronym: "  ", venueId: "" }))[0]).toEqual({
      venueName: "Bare",
      kind: "unknown",
      reasoning: "",
      confidence: 0,
    })
  })

  it.each([
    ["a deadline without a source", { deadline: "2030-06-30" }],
    ["a source without a deadline", { deadlineSourceUrl: "https://cfp.example.org/x" }],
    ["a blank deadline", { deadline: "  ", deadlineSourceUrl: "https://cfp.example.org/x" }],
    ["a source on localhost", { deadline: "2030-06-30", deadlineSourceUrl: "http://localhost/cfp" }],
    ["a source on a numeric host", { deadline: "2030-06-30", deadlineSourceUrl: "https://192.168.1.2/cfp" }],
    ["a source that is no http address", { deadline: "2030-06-30", deadlineSourceUrl: "ftp://example.org/cfp" }],
    ["a deadline that is no text", { deadline: 20300630, deadlineSourceUrl: "https://cfp.example.org/x" }],
  ])("keeps neither deadline nor source for %s", (_, members) => {
    const [candidate] = parseVenueReply(reply({ venueName: "V", ...members }))
    expect(candidate).not.toHaveProperty("deadline")
    expect(candidate).not.toHaveProperty("deadlineSourceUrl")
  })

  it.each([
    ["a kind in lower case", { kind: "journal" }, { kind: "unknown" }],
    ["an unknown kind", { kind: "Workshop" }, { kind: "unknown" }],
    ["a confidence given as text", { confidence: "0.9" }, { confidence: 0 }],
    ["a homepage on a private address", { homepage: "http://10.1.2.3/" }, {}],
    ["a homepage that is no text", { homepage: 42 }, {}],
  ])("normalises %s", (_, members, expected) => {
    const plain = { venueName: "V", kind: "unknown", reasoning: "", confidence: 0 }
    expect(parseVenueReply(reply({ venueName: "V", ...members }))[0]).toEqual({ ...plain, ...expected })
  })

  it("keeps duplicates in reply order and skips entries that are no objects or have no name", () => {
    const answer = reply(
      { venueName: "Same" },
      "Not an entry",
      null,
      ["venueName", "Array"],
      { venueName: "   " },
      { venueName: 7 },
      { venueName: "Same", kind: "Conference" },
    )
    expect(parseVenueReply(answer).map((c) => [c.venueName, c.kind])).toEqual([
      ["Same", "unknown"],
      ["Same", "Conference"],
    ])
  })

  it.each([
    ["prose only", "I could not find anything.", "The AI returned an unreadable response."],
    ["a broken fence", "```json\n{ candidates: [ }\n```", "The AI returned an unreadable response."],
    ["no candidates member", JSON.stringify({ venues: [] }), "The AI returned no venue candidates."],
    ["candidates that are no list", JSON.stringify({ candidates: {} }), "The AI returned no venue candidates."],
    ["an empty list", reply(), "The AI returned no venue candidates."],
    ["only unnamed entries", reply({ kind: "Journal" }), "The AI returned no venue candidates."],
    ["JSON null", "null", "The AI returned no venue candidates."],
  ])("refuses %s", (_, answer, message) => expect(() => parseVenueReply(answer)).toThrow(message))
})
