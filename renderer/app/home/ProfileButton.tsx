// The rail's profile button and its menu: who the user is, the theme, and the ways to Settings and feedback.
import { useState } from "react"
import { MessageSquare, Settings, User } from "lucide-react"
import { MenuItem, MenuSeparator, Popover, SegmentedControl, Tooltip } from "../../core/kit"
import { useEmail } from "../../core/stores/settings"
import { themeStore, useTheme } from "../../core/stores/themeStore"
import { FeedbackDialog } from "./FeedbackDialog"
import { initialsOf, useProfile, type Profile } from "../../core/stores/profileStore"

type ProfileButtonProps = { open: boolean; onOpenChange: (open: boolean) => void; onOpenSettings: () => void }

function ProfileAvatar({ profile, size }: { profile: Profile; size: number }) {
  const blank = !profile.name.trim()
  return (
    <span
      className="profile-avatar"
      style={{ width: size, height: size, fontSize: size * 0.4, background: profile.accent }}
      aria-hidden
    >
      {blank ? <User size={size * 0.45} /> : initialsOf(profile.name)}
    </span>
  )
}

export function ProfileButton({ open, onOpenChange, onOpenSettings }: ProfileButtonProps) {
  const { profile } = useProfile()
  const theme = useTheme()
  const email = useEmail()
  const [feedbackOpen, setFeedbackOpen] = useState(false)
  return (
    <div className="profile-button">
      <Tooltip label="Profile" side="right" delay={0} disabled={open}>
        <button
          type="button"
          className="profile-button__trigger"
          aria-label="Profile"
          aria-expanded={open}
          onMouseDown={(event) => event.stopPropagation()}
          onClick={() => onOpenChange(!open)}
        >
          <ProfileAvatar profile={profile} size={28} />
        </button>
      </Tooltip>
      {open && (
        <Popover
          onClose={() => onOpenChange(false)}
          closeOnEscape
          placement="above"
          anchorClassName="profile-button__menu"
          width={296}
          padding="sm"
          ariaLabel="Profile"
          role="dialog"
        >
          <div className="profile-button__who">
            <ProfileAvatar profile={profile} size={36} />
            <span className="profile-button__text">
              <span className="profile-button__name">{profile.name.trim() || "Your name"}</span>
              {email && <span className="profile-button__email">{email}</span>}
            </span>
          </div>
          <MenuSeparator />
          <div className="profile-button__theme">
            <span>Theme</span>
            <SegmentedControl
              ariaLabel="Theme"
              value={theme === "system" || theme === "light" ? theme : "dark"}
              onChange={(next) => themeStore.set(next)}
              options={[
                { value: "system", label: "System" },
                { value: "light", label: "Light" },
                { value: "dark", label: "Dark" },
              ]}
            />
          </div>
          <MenuSeparator />
          <MenuItem
            icon={Settings}
            onClick={() => {
              onOpenChange(false)
              onOpenSettings()
            }}
          >
            Settings
          </MenuItem>
          <MenuItem
            icon={MessageSquare}
            onClick={() => {
              onOpenChange(false)
              setFeedbackOpen(true)
            }}
          >
            Send feedback
          </MenuItem>
        </Popover>
      )}
      {feedbackOpen && <FeedbackDialog onClose={() => setFeedbackOpen(false)} />}
    </div>
  )
}
