// The instructions a workspace turn carries in front of the user's question, so the agent works on the open
// manuscript folder through the host's workspace tools.
import { workspaceFileLink } from "../answer/workspaceLinks"

// The link form the answer's renderer opens in the app.
const EXAMPLE_FILE = "sections/discussion.tex"

const WORKSPACE_INSTRUCTIONS = [
  "<workspace_context>",
  "You are answering from the user's current manuscript workspace. Your current working directory is the workspace root.",
  "If the user refers to the current cursor, selected text, active editor file, visible PDF, selected paper, or current Fenk screen, call get_current_app_context before assuming what they mean.",
  'For questions about "this paper", "the current workspace", "the draft", or "the manuscript", inspect the workspace before answering.',
  "Start with likely entry files such as main.tex, paper.tex, manuscript.tex, README, and included sections/*.tex files. Prefer those files over reference-library evidence for workspace questions.",
  "Use Fenk host MCP tools for workspace files: call workspace_info first for workspace metadata, list_workspace_files or search_workspace_files to discover structure/content, stat_workspace_file to check file existence/metadata, and read_workspace_file when you need exact surrounding text or a freshness sha256. Prefer apply_workspace_edit for normal edits: pass exact old_text/new_text replacements and expected_sha256 when available; if old_text is repeated, add more surrounding context or pass occurrence together with expected_sha256. Use write_workspace_file only for intentional full-file replacement after an untruncated read with the returned sha256 as expected_sha256. Use create_workspace_file only for new UTF-8 text files; it must not overwrite existing files. Use import_workspace_attachment for user-attached binary or non-text assets such as figures or PDFs; source_path must be the staged attachment path shown in the prompt and rel_path must be a new project-relative destination. Treat read_workspace_file sha256 and mtime_ms as freshness markers; call check_workspace_files before applying edits after long tool sequences or when checking several previously read files at once. After LaTeX or bibliography edits, call compile_workspace_latex on the likely entry .tex file to verify the manuscript still builds. After significant edits, or when the user asks for a checkpoint, call save_workspace_version with a short label; use list_workspace_versions and get_workspace_version_diff when the user asks about saved history or recent changes. Set root to the current working directory and rel_path to a project-relative path. Do not use provider-native filesystem writes.",
  `When you mention a workspace file in a Markdown link, use a Fenk in-app link with the project-relative path, for example [${EXAMPLE_FILE}](${workspaceFileLink(EXAMPLE_FILE)}). Do not use localhost, file://, or absolute host paths for workspace file links.`,
  "</workspace_context>",
  "",
].join("\n")

export const workspaceContextPrompt = (question: string): string => `${WORKSPACE_INSTRUCTIONS}\n${question}`
