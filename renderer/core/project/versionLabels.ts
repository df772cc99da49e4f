export const AUTO_VERSION_LABEL = "Auto-saved version"

/// The label of the version the workspace saves after a successful build.
export function compiledVersionLabel(target: string) {
  return "Compiled successfully — " + target
}
