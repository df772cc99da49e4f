// The ways to give a manuscript without a venue its target: choose one in Venues, or let the AI propose one.
import { Sparkles, Telescope } from "lucide-react"
import { MenuItem, Popover } from "../core/kit"

type SetVenueMenuProps = {
  /// Page pixels.
  point: { x: number; y: number }
  onBrowse: () => void
  onFindByAI: () => void
  onClose: () => void
}

export function SetVenueMenu({ point, onBrowse, onFindByAI, onClose }: SetVenueMenuProps) {
  const choose = (action: () => void) => () => {
    onClose()
    action()
  }
  return (
    <Popover
      point={point}
      width={200}
      estHeight={76}
      padding="xs"
      closeOnEscape
      role="menu"
      ariaLabel="Set venue"
      onClose={onClose}
    >
      <MenuItem icon={Telescope} onClick={choose(onBrowse)}>
        Browse venues
      </MenuItem>
      <MenuItem icon={Sparkles} onClick={choose(onFindByAI)}>
        Set venue by AI
      </MenuItem>
    </Popover>
  )
}
