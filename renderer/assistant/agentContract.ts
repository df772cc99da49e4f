// The fixed tables the chat and other screens share: the engine's research tools and the workspace tools with
// the labels shown while they run, and the agent applications an integration could target. Checked once at
// load: a broken table stops the renderer instead of mislabelling tool rows later.

export type WorkspaceToolCapability = "read" | "write" | "compile" | "history" | "internal"

export const ENGINE_MCP_TOOLS: readonly { name: string; label: string }[] = [
  { name: "search_papers", label: "Searching papers" },
  { name: "suggest_citations", label: "Finding citations" },
  { name: "find_evidence", label: "Finding evidence" },
  { name: "list_project_papers", label: "Reading your library" },
  { name: "get_paper_context", label: "Reading paper" },
  { name: "get_full_document_text", label: "Reading full paper" },
  { name: "discover_papers", label: "Discovering papers" },
  { name: "search_venues", label: "Finding venues" },
]

export const WORKSPACE_RESOURCE_TOOLS: readonly { name: string; capability: WorkspaceToolCapability; label: string }[] =
  [
    { name: "get_current_app_context", capability: "read", label: "Reading app context" },
    { name: "list_authorized_workspaces", capability: "read", label: "Reading workspace" },
    { name: "workspace_info", capability: "read", label: "Reading workspace" },
    { name: "list_workspace_files", capability: "read", label: "Reading workspace" },
    { name: "search_workspace_files", capability: "read", label: "Searching workspace" },
    { name: "stat_workspace_file", capability: "read", label: "Reading workspace" },
    { name: "check_workspace_files", capability: "read", label: "Checking files" },
    { name: "read_workspace_file", capability: "read", label: "Reading workspace" },
    { name: "workspace_read_many", capability: "read", label: "Reading workspace" },
    { name: "create_workspace_file", capability: "write", label: "Creating files" },
    { name: "apply_workspace_edit", capability: "write", label: "Editing files" },
    { name: "import_workspace_attachment", capability: "internal", label: "Importing files" },
    { name: "write_workspace_file", capability: "write", label: "Editing files" },
    { name: "compile_workspace_latex", capability: "compile", label: "Compiling workspace" },
    { name: "save_workspace_version", capability: "history", label: "Saving version" },
    { name: "list_workspace_versions", capability: "history", label: "Reading history" },
    { name: "get_workspace_version_diff", capability: "history", label: "Reading diff" },
    { name: "workspace_revert", capability: "write", label: "Reverting workspace" },
  ]

export type AgentMcpIntegration =
  "codexCLI" | "claudeCodeCLI" | "claudeDesktop" | "geminiCLI" | "antigravity" | "openCodeCLI" | "kiroCLI"

const KNOWN_INTEGRATIONS: readonly AgentMcpIntegration[] = [
  "codexCLI",
  "claudeCodeCLI",
  "claudeDesktop",
  "geminiCLI",
  "antigravity",
  "openCodeCLI",
  "kiroCLI",
]

export const AGENT_MCP_INTEGRATIONS: readonly { name: AgentMcpIntegration; displayName: string }[] = [
  { name: "codexCLI", displayName: "Codex CLI" },
  { name: "claudeCodeCLI", displayName: "Claude Code" },
  { name: "claudeDesktop", displayName: "Claude Desktop" },
  { name: "geminiCLI", displayName: "Gemini CLI" },
  { name: "antigravity", displayName: "Antigravity" },
  { name: "openCodeCLI", displayName: "OpenCode CLI" },
  { name: "kiroCLI", displayName: "Kiro CLI" },
]

const CAPABILITIES = new Set(["read", "write", "compile", "history", "internal"])
const blank = (text: unknown) => typeof text !== "string" || text.trim() === ""

/// The look-up maps of the three tables; throws the first broken rule's text.
export function buildToolContracts(
  workspace: readonly { name: string; capability: string; label: string }[],
  engine: readonly { name: string; label: string }[],
  integrations: readonly { name: string; displayName: string }[],
) {
  const workspaceLabels = new Map<string, string>()
  for (const tool of workspace) {
    if (blank(tool.name)) throw new Error("workspace resource tool contract has an empty name")
    if (!CAPABILITIES.has(tool.capability))
      throw new Error(`workspace resource tool ${tool.name} has an unknown capability`)
    if (blank(tool.label)) throw new Error(`workspace resource tool ${tool.name} has an empty activity label`)
    if (workspaceLabels.has(tool.name))
      throw new Error(`workspace resource tool contract has a duplicate tool: ${tool.name}`)
    workspaceLabels.set(tool.name, tool.label)
  }
  const engineLabels = new Map<string, string>()
  for (const tool of engine) {
    if (blank(tool.name)) throw new Error("engine MCP tool contract has an empty name")
    if (blank(tool.label)) throw new Error(`engine MCP tool ${tool.name} has an empty activity label`)
    if (engineLabels.has(tool.name)) throw new Error(`engine MCP tool contract has a duplicate tool: ${tool.name}`)
    engineLabels.set(tool.name, tool.label)
  }
  const integrationNames = new Map<string, string>()
  for (const integration of integrations) {
    if (!(KNOWN_INTEGRATIONS as readonly string[]).includes(integration.name))
      throw new Error(`agent MCP integration contract has an unknown integration: ${integration.name}`)
    if (blank(integration.displayName))
      throw new Error(`agent MCP integration ${integration.name} has an empty display name`)
    if (integrationNames.has(integration.name))
      throw new Error(`agent MCP integration contract has a duplicate integration: ${integration.name}`)
    integrationNames.set(integration.name, integration.displayName)
  }
  for (const name of KNOWN_INTEGRATIONS) {
    if (!integrationNames.has(name)) throw new Error(`agent MCP integration contract is missing: ${name}`)
  }
  return { workspaceLabels, engineLabels, integrationNames }
}

const contracts = buildToolContracts(WORKSPACE_RESOURCE_TOOLS, ENGINE_MCP_TOOLS, AGENT_MCP_INTEGRATIONS)

/// The tool's name without its server prefix: the part after the last "__", unless that part is empty.
export function bareToolName(tool: string): string {
  const at = tool.lastIndexOf("__")
  if (at < 0) return tool
  const rest = tool.slice(at + 2)
  return rest === "" ? tool : rest
}

/// The activity label of a workspace or engine tool, or undefined for any other tool.
export function toolActivityLabel(tool: string): string | undefined {
  const name = bareToolName(tool)
  return contracts.workspaceLabels.get(name) ?? contracts.engineLabels.get(name)
}
