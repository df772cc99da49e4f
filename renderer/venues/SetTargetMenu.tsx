// Which manuscript a venue becomes the target of; the manuscript already aiming at it is checked, and choosing it
// again takes the target away.
import { Check } from "lucide-react"
import { MenuItem, Popover } from "../core/kit"

export type VenueProject = { id: string; title: string; venue?: string; root?: string }

type SetTargetMenuProps = {
  venueName: string
  projects: readonly VenueProject[]
  point: { x: number; y: number }
  onChoose: (project: VenueProject, current: boolean) => void
  onClose: () => void
}

export function SetTargetMenu({ venueName, projects, point, onChoose, onClose }: SetTargetMenuProps) {
  return (
    <Popover
      point={point}
      width={248}
      estHeight={26 + 32 * projects.length}
      padding="xs"
      closeOnEscape
      role="menu"
      ariaLabel="Set as target venue for"
      onClose={onClose}
    >
      <div className="venue-target-menu__heading">Set as target for</div>
      {projects.map((project) => {
        const current = project.venue === venueName
        return (
          <MenuItem
            key={project.id}
            trailing={current ? <Check size={13} strokeWidth={2} aria-label="Current target" /> : undefined}
            onClick={() => {
              onChoose(project, current)
              onClose()
            }}
          >
            {project.title || "Untitled manuscript"}
          </MenuItem>
        )
      })}
    </Popover>
  )
}
