// A page of the view kit, to look at in every theme (see screenshot.mjs).
import { StrictMode, useState } from "react"
import { createRoot } from "react-dom/client"
import {
  BookOpen,
  CalendarClock,
  FileText,
  Folder,
  FolderPlus,
  Inbox,
  Library,
  MessageSquare,
  NotebookPen,
  Plus,
  Star,
  Upload,
} from "lucide-react"
import {
  AddRow,
  AppFrame,
  Button,
  CheckRow,
  CountBadge,
  EmptyRow,
  EmptyState,
  IconButton,
  PanelBar,
  Row,
  SearchField,
  SelectableRow,
  SidePanel,
  SidePanelIconAction,
  SidePanelSection,
  TabbedSidePanel,
  Tabs,
  Text,
  usePanelLayout,
  useShortcuts,
} from "../kit"
import { GallerySections } from "./GallerySections"
import { GALLERY_SHORTCUTS } from "./galleryShortcuts"

function Gallery() {
  const { leftOpen, rightOpen, setLeftOpen, setRightOpen } = usePanelLayout()
  const [section, setSection] = useState("components")
  const [collection, setCollection] = useState("all")
  const [query, setQuery] = useState("")
  const [tab, setTab] = useState("agent")
  const [tags, setTags] = useState({ unread: true, starred: false })
  useShortcuts(GALLERY_SHORTCUTS)

  const left = (
    <SidePanel
      side="left"
      open={leftOpen}
      onOpenChange={setLeftOpen}
      header="Library"
      footer={
        <Button variant="secondary" size="sm" icon={Upload}>
          Import references
        </Button>
      }
    >
      <SidePanelSection
        title="Collections"
        action={<SidePanelIconAction icon={FolderPlus} label="New collection" onClick={() => {}} />}
      >
        <SelectableRow
          icon={Library}
          selected={collection === "all"}
          onClick={() => setCollection("all")}
          trailing={<CountBadge count={248} />}
        >
          All papers
        </SelectableRow>
        <SelectableRow
          icon={Star}
          selected={collection === "starred"}
          onClick={() => setCollection("starred")}
          trailing={<CountBadge count={12} />}
        >
          Starred
        </SelectableRow>
        <SelectableRow
          icon={Folder}
          selected={collection === "thesis"}
          onClick={() => setCollection("thesis")}
          trailing={<CountBadge count={64} />}
        >
          Thesis — chapter 3
        </SelectableRow>
        <SelectableRow
          icon={Folder}
          indent="nested"
          selected={collection === "related"}
          onClick={() => setCollection("related")}
        >
          Related work
        </SelectableRow>
        <AddRow onClick={() => {}}>New collection</AddRow>
      </SidePanelSection>
      <SidePanelSection title="Tags">
        <CheckRow checked={tags.unread} onToggle={() => setTags((t) => ({ ...t, unread: !t.unread }))}>
          Unread
        </CheckRow>
        <CheckRow checked={tags.starred} onToggle={() => setTags((t) => ({ ...t, starred: !t.starred }))}>
          To cite
        </CheckRow>
      </SidePanelSection>
      <SidePanelSection title="Saved searches">
        <EmptyRow>No saved searches yet</EmptyRow>
      </SidePanelSection>
    </SidePanel>
  )

  const right = (
    <TabbedSidePanel
      open={rightOpen}
      onOpenChange={setRightOpen}
      railless={false}
      value={tab}
      onChange={setTab}
      tabs={[
        {
          id: "agent",
          label: "Agent",
          icon: MessageSquare,
          render: () => (
            <EmptyState
              icon={MessageSquare}
              title="Ask about your library"
              body="Answers cite the papers they draw on. Your files stay on this machine."
              action={
                <Button size="sm" variant="secondary">
                  Start a conversation
                </Button>
              }
            />
          ),
        },
        {
          id: "notes",
          label: "Notes",
          icon: NotebookPen,
          render: () => (
            <EmptyState icon={NotebookPen} title="No notes" body="Highlights and notes from the reader appear here." />
          ),
        },
      ]}
    />
  )

  const centerBar = (
    <PanelBar>
      <Tabs
        tabs={[
          { id: "components", label: "Components", icon: BookOpen },
          { id: "papers", label: "Papers", icon: FileText },
          { id: "deadlines", label: "Deadlines", icon: CalendarClock, title: "Upcoming submission deadlines" },
        ]}
        active={section}
        onSelect={setSection}
      />
      <span className="kit-bar__spacer" />
      <div style={{ width: 240 }}>
        <SearchField value={query} onChange={setQuery} placeholder="Search papers" />
      </div>
      <IconButton icon={Inbox} label="Inbox" tooltipSide="bottom" />
      <Button size="sm" icon={Plus}>
        New manuscript
      </Button>
    </PanelBar>
  )

  return (
    <AppFrame
      left={left}
      centerBar={centerBar}
      center={
        section === "components" ? (
          <GallerySections />
        ) : (
          <EmptyState
            variant="fill"
            icon={FileText}
            title="Nothing here yet"
            body="This tab only shows how an empty screen looks."
          />
        )
      }
      right={right}
      statusBar={
        <Row className="gallery-status" gap="md">
          <Text role="tinyChrome">Engine ready</Text>
          <Text role="tinyChrome">248 papers · 3 manuscripts</Text>
        </Row>
      }
    />
  )
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Gallery />
  </StrictMode>,
)
