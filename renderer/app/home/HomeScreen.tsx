// What the window shows with no tab open: a greeting, the sections, adding a manuscript, and the recent ones.
import { FilePlus2 } from "lucide-react"
import { Tooltip } from "../../core/kit"
import type { Manuscript } from "../../plan/manuscriptRecords"
import type { NavTarget } from "../../core/shell/sessionTabs"
import { AddManuscriptMenu } from "./AddManuscriptMenu"
import type { SshConnectRequest } from "./SshConnectDialog"
import { ManuscriptAvatar } from "./ManuscriptAvatar"
import { byRecentUse, HOME_RECENT_COUNT, parentFolderLabel, readRecentManuscripts } from "./recentManuscripts"
import { HOME_SECTION_CARDS } from "./sections"

type HomeScreenProps = {
  onNav: (target: NavTarget) => void
  onNewManuscript?: () => void
  onOpenManuscript?: () => void
  onConnectSsh?: (request: SshConnectRequest) => Promise<unknown>
  manuscripts: Manuscript[]
  onOpenRecent: (manuscript: Manuscript) => void
}

export function HomeScreen({
  onNav,
  onNewManuscript,
  onOpenManuscript,
  onConnectSsh,
  manuscripts,
  onOpenRecent,
}: HomeScreenProps) {
  const recent = byRecentUse(manuscripts, readRecentManuscripts()).slice(0, HOME_RECENT_COUNT)
  return (
    <div className="home">
      <div className="home__column">
        <h1 className="home__title">Fenk</h1>
        <p className="home__subtitle">Pick up where you left off, or start something new.</p>
        <div className="home__cards">
          {HOME_SECTION_CARDS.map(({ section, label, caption, icon: Icon }) => (
            <Tooltip key={section} label={"Open " + label}>
              <button type="button" className="home__card" onClick={() => onNav(section)}>
                <span className="home__card-icon">
                  <Icon size={18} strokeWidth={1.8} aria-hidden />
                </span>
                <span className="home__card-label">{label}</span>
                <span className="home__card-caption">{caption}</span>
              </button>
            </Tooltip>
          ))}
          {(onNewManuscript || onOpenManuscript || onConnectSsh) && (
            <AddManuscriptMenu
              placement="bottom-center"
              onNewManuscript={onNewManuscript}
              onOpenManuscript={onOpenManuscript}
              onConnectSsh={onConnectSsh}
              trigger={({ open, toggle }) => (
                <button type="button" className="home__card home__card--add" aria-expanded={open} onClick={toggle}>
                  <span className="home__card-icon">
                    <FilePlus2 size={18} strokeWidth={1.8} aria-hidden />
                  </span>
                  <span className="home__card-label">Add manuscript</span>
                  <span className="home__card-caption">New, open a folder, or connect via SSH</span>
                </button>
              )}
            />
          )}
        </div>
        {recent.length > 0 && (
          <section className="home__recent" aria-label="Recent">
            <header className="home__recent-header">
              <span>Recent</span>
              {manuscripts.length > recent.length && (
                <button type="button" className="home__view-all" onClick={() => onNav("plan")}>
                  {"View all (" + manuscripts.length + ")"}
                </button>
              )}
            </header>
            <div className="home__recent-list">
              {recent.map((manuscript) => (
                <Tooltip key={manuscript.id} label={manuscript.root ?? manuscript.title}>
                  <button
                    type="button"
                    className="home__recent-row"
                    aria-label={manuscript.title}
                    onClick={() => onOpenRecent(manuscript)}
                  >
                    <ManuscriptAvatar name={manuscript.title} seed={manuscript.id} size={24} />
                    <span className="home__recent-title">{manuscript.title}</span>
                    {manuscript.root && (
                      <span className="home__recent-folder">{parentFolderLabel(manuscript.root)}</span>
                    )}
                  </button>
                </Tooltip>
              ))}
            </div>
          </section>
        )}
      </div>
    </div>
  )
}
