import { describe, expect, it, vi } from "vitest"
import {
  normalizeWorkspaceRelPath,
  resolveWorkspaceLink,
  workspaceFileLink,
  workspaceLinkResolver,
} from "./workspaceLinks"

describe("workspace links", () => {
  it.each([
    ["sections/a.tex", "sections/a.tex"],
    ["./sections//a.tex?x=1#L2", "sections/a.tex"],
    ["sections%2Fmy%20file.tex", "sections/my file.tex"],
    ["%E0%A4%A", "%E0%A4%A"],
    ["sections\\a.tex", "sections/a.tex"],
    ["../secret", undefined],
    ["..", undefined],
    ["/etc/passwd", undefined],
    ["a/./b", undefined],
    ["a/../../b", undefined],
    ["C:/Windows", undefined],
    ["https://x.org/a", undefined],
    ["a\0b", undefined],
    ["  ", undefined],
  ])("normalises %j to %j", (text, expected) => expect(normalizeWorkspaceRelPath(text)).toBe(expected))

  it("writes in-app links with encoded pieces and refuses unusable paths", () => {
    expect(workspaceFileLink("./figs/my plot#1.png")).toBe("fenk://workspace-file/figs/my%20plot")
    expect(workspaceFileLink("a b/c?.tex")).toBe("fenk://workspace-file/a%20b/c")
    expect(() => workspaceFileLink("../x")).toThrow("invalid workspace file path")
  })

  const context = { workspaceRoot: "/home/me/paper/", appOrigin: "http://127.0.0.1:5173" }
  it.each([
    ["a relative path", "sections/a.tex", "sections/a.tex"],
    ["a relative path leaving the root", "../other/a.tex", undefined],
    ["a relative path with a dot piece", "sections/./a.tex", undefined],
    ["an in-app link", "fenk://workspace-file/sections/my%20a.tex", "sections/my a.tex"],
    ["an in-app link with a path member", "fenk://workspace-file/?path=sections%2Fa.tex", "sections/a.tex"],
    ["an in-app link escaping", "fenk://workspace-file/?path=..%2Fx", undefined],
    ["a loopback URL under the root", "http://localhost:3000/home/me/paper/sections/a.tex", "sections/a.tex"],
    ["an IPv6 loopback URL", "http://[::1]/home/me/paper/main.tex", "main.tex"],
    ["a dev-server /@fs/ URL", "http://127.0.0.1:5173/@fs/home/me/paper/main.tex", "main.tex"],
    ["the app's own origin", "http://127.0.0.1:5173/home/me/paper/main.tex", "main.tex"],
    ["the root itself", "http://localhost/home/me/paper/", undefined],
    ["a sibling folder sharing the prefix", "http://localhost/home/me/paper2/main.tex", undefined],
    ["a remote URL", "https://example.org/home/me/paper/main.tex", undefined],
    ["a bare absolute path under the root", "/home/me/paper/fig%201.png", "fig 1.png"],
    ["a bare absolute path outside", "/etc/passwd", undefined],
    ["a mailto link", "mailto:me@example.org", undefined],
  ])("resolves %s", (_, link, expected) =>
    expect(resolveWorkspaceLink(link, context)).toEqual(
      expected === undefined ? undefined : { kind: "workspace-file", relPath: expected },
    ),
  )

  it("resolves Windows roots written with back slashes", () => {
    const windows = { workspaceRoot: "C:\\Users\\me\\paper\\" }
    expect(resolveWorkspaceLink("C:\\Users\\me\\paper\\main.tex", windows)).toBeUndefined() // A drive is a scheme.
    expect(resolveWorkspaceLink("fenk://workspace-file/main.tex", windows)?.relPath).toBe("main.tex")
  })

  it("gives the panel an action titled with the file", () => {
    const open = vi.fn()
    const action = workspaceLinkResolver(context, open)("sections/a.tex", "the section")
    expect(action?.title).toBe("Open sections/a.tex")
    action?.onClick()
    expect(open).toHaveBeenCalledWith("sections/a.tex")
    expect(workspaceLinkResolver(context, open)("https://x.org", "x")).toBeUndefined()
  })
})
