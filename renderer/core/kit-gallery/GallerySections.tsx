import { useState, type ReactNode } from "react"
import {
  Bold,
  Copy,
  FolderOpen,
  Italic,
  Monitor,
  Moon,
  MoreHorizontal,
  Pencil,
  Sun,
  SunMoon,
  Trash2,
} from "lucide-react"
import {
  Button,
  Card,
  CountBadge,
  DayBadge,
  IconButton,
  LargeSegmented,
  LoadingDots,
  MenuItem,
  MenuSeparator,
  ModalDialog,
  Pill,
  Popover,
  Row,
  ScrollArea,
  SearchField,
  SegmentedControl,
  Select,
  SettingBlock,
  ShortcutList,
  Stack,
  StatusDot,
  Text,
  TextShimmer,
  ToggleChip,
  ToggleRow,
  TypeTag,
  useConfirm,
} from "../kit"
import { CITATION_STYLES, themeStore, useTheme, type Theme } from "../stores"
import { GALLERY_SHORTCUTS } from "./galleryShortcuts"
import "./gallery.css"

const STATUS_TONES = {
  drafting: "var(--color-status-drafting)",
  published: "var(--color-status-published)",
  review: "var(--color-cat-teal)",
  revision: "var(--color-cat-pink)",
}

function Section({ title, children, wide }: { title: string; children: ReactNode; wide?: boolean }) {
  return (
    <Card className={wide ? "gallery-card gallery-card--wide" : "gallery-card"}>
      <Text role="tableHeader" as="h3" className="gallery-card__title">
        {title}
      </Text>
      {children}
    </Card>
  )
}

export function GallerySections() {
  const theme = useTheme() as Theme
  const [view, setView] = useState<"list" | "board">("list")
  const [size, setSize] = useState<"small" | "default" | "large">("default")
  const [chips, setChips] = useState({ pdf: true, year: false, cited: false })
  const [search, setSearch] = useState("transformer")
  const [style, setStyle] = useState("APA")
  const [reminders, setReminders] = useState(true)
  const [digest, setDigest] = useState(false)
  const [menuOpen, setMenuOpen] = useState(true)
  const [dialog, setDialog] = useState(false)
  const [blocking, setBlocking] = useState(false)
  const { confirm, confirmDialog } = useConfirm()
  const [answer, setAnswer] = useState("")

  return (
    <ScrollArea padding="lg">
      <div className="gallery-header">
        <Stack gap="xs">
          <Text role="emptyHeadline" as="h1" style={{ margin: 0 }}>
            View kit
          </Text>
          <Text role="bodySecondary">Every control the screens are built from, in the current theme.</Text>
        </Stack>
        <SegmentedControl<Theme>
          size="lg"
          ariaLabel="Theme"
          value={theme}
          onChange={(next) => themeStore.set(next)}
          options={[
            { v: "system", label: "System", Icon: Monitor },
            { v: "light", label: "Light", Icon: Sun },
            { v: "dark", label: "Dark", Icon: Moon },
            { v: "black", label: "Black", Icon: SunMoon },
          ]}
        />
      </div>

      <div className="gallery-grid">
        <Section title="Buttons">
          <Row gap="sm" style={{ flexWrap: "wrap" }}>
            <Button>Save version</Button>
            <Button variant="secondary">Compile</Button>
            <Button variant="ghost">Cancel</Button>
            <Button variant="danger">Delete</Button>
          </Row>
          <Row gap="sm" style={{ marginTop: 12 }}>
            <Button size="sm" icon={FolderOpen}>
              Open folder
            </Button>
            <Button size="sm" variant="danger-outline">
              Remove PDF
            </Button>
            <Button size="sm" variant="secondary" disabled>
              Disabled
            </Button>
            <IconButton icon={Bold} label="Bold" shortcut="mod+b" />
            <IconButton icon={Italic} label="Italic" active />
            <IconButton icon={MoreHorizontal} label="More actions" />
          </Row>
        </Section>

        <Section title="Choices">
          <Stack gap="md">
            <Row gap="md">
              <SegmentedControl
                value={view}
                onChange={setView}
                options={[
                  { v: "list", label: "List" },
                  { v: "board", label: "Board", title: "Group by status" },
                ]}
              />
              <LargeSegmented
                value={size}
                onChange={setSize}
                options={[
                  { v: "small", label: "Small" },
                  { v: "default", label: "Medium" },
                  { v: "large", label: "Large" },
                ]}
              />
            </Row>
            <Row gap="xs">
              <ToggleChip pressed={chips.pdf} onChange={(on) => setChips({ ...chips, pdf: on })}>
                Has PDF
              </ToggleChip>
              <ToggleChip pressed={chips.year} onChange={(on) => setChips({ ...chips, year: on })}>
                Since 2020
              </ToggleChip>
              <ToggleChip
                pressed={chips.cited}
                onChange={(on) => setChips({ ...chips, cited: on })}
                title="Papers cited by a manuscript"
              >
                Cited
              </ToggleChip>
            </Row>
            <Row gap="sm">
              <div style={{ flex: 1 }}>
                <SearchField value={search} onChange={setSearch} placeholder="Search the library" />
              </div>
              <Select
                value={style}
                onChange={setStyle}
                ariaLabel="Reference style"
                options={CITATION_STYLES.map((s) => ({ value: s, label: s }))}
              />
            </Row>
          </Stack>
        </Section>

        <Section title="Badges">
          <Stack gap="md">
            <Row gap="xs" style={{ flexWrap: "wrap" }}>
              <DayBadge days={-3} />
              <DayBadge days={0} />
              <DayBadge days={5} />
              <DayBadge days={21} />
              <TypeTag label="Drafting" color={STATUS_TONES.drafting} />
              <TypeTag label="In review" color={STATUS_TONES.review} />
              <TypeTag label="Revision" color={STATUS_TONES.revision} />
              <TypeTag label="Published" color={STATUS_TONES.published} />
              <Pill color="var(--accent)">Conference</Pill>
            </Row>
            <Row gap="md">
              <Row gap="xs">
                <StatusDot tone="success" label="Connected" />
                <Text role="meta">Connected</Text>
              </Row>
              <Row gap="xs">
                <StatusDot tone="warning" label="Checking" />
                <Text role="meta">Checking</Text>
              </Row>
              <Row gap="xs">
                <StatusDot tone="error" label="Failed" />
                <Text role="meta">Failed</Text>
              </Row>
              <Row gap="xs">
                <StatusDot tone="neutral" label="Not installed" />
                <Text role="meta">Not installed</Text>
              </Row>
              <CountBadge count={12} tone="pill" />
            </Row>
          </Stack>
        </Section>

        <Section title="Text roles">
          <Stack gap="xs">
            <Text role="itemTitle">Attention is all you need</Text>
            <Text role="listSecondary">Vaswani, Shazeer, Parmar · NeurIPS 2017</Text>
            <Text role="readingBody" as="p" style={{ margin: "4px 0" }}>
              The dominant sequence transduction models are based on complex recurrent or convolutional networks.
            </Text>
            <Row gap="md" className="gallery-nowrap" style={{ flexWrap: "wrap" }}>
              <Text role="monoMeta">10.48550/arXiv.1706.03762</Text>
              <Text role="countMeta">98,114 citations</Text>
              <Text role="inlineAction" tone="accent">
                Open PDF
              </Text>
              <Text role="meta" tone="error">
                Index failed
              </Text>
            </Row>
          </Stack>
        </Section>

        <Section title="Settings">
          <SettingBlock label="Reference style" description="Default style for in-text citations and exports.">
            <Select
              value={style}
              onChange={setStyle}
              ariaLabel="Reference style"
              options={CITATION_STYLES.map((s) => ({ value: s, label: s }))}
            />
          </SettingBlock>
          <ToggleRow
            label="Deadline reminders"
            description="Alert me as submission deadlines approach."
            checked={reminders}
            onChange={setReminders}
          />
          <ToggleRow
            label="Weekly email digest"
            description="A Monday summary of what's due this week."
            checked={digest}
            onChange={setDigest}
          />
        </Section>

        <Section title="Menus and progress">
          <Row gap="lg" align="flex-start" justify="space-between">
            <div className="gallery-anchor">
              <Button variant="secondary" size="sm" onClick={() => setMenuOpen(!menuOpen)}>
                Paper actions
              </Button>
              {menuOpen && (
                <Popover
                  onClose={() => setMenuOpen(false)}
                  width={200}
                  radius="control"
                  shadow="lg"
                  role="menu"
                  ariaLabel="Paper actions"
                >
                  <div className="kit-menu">
                    <MenuItem icon={Pencil} trailing="Ctrl+E">
                      Edit details
                    </MenuItem>
                    <MenuItem icon={Copy}>Copy citation</MenuItem>
                    <MenuSeparator />
                    <MenuItem icon={Trash2} danger>
                      Delete paper
                    </MenuItem>
                  </div>
                </Popover>
              )}
            </div>
            <Stack gap="sm" className="gallery-progress">
              <Text role="bodySecondary">
                Thinking
                <LoadingDots />
              </Text>
              <TextShimmer>Searching papers</TextShimmer>
            </Stack>
          </Row>
        </Section>

        <Section title="Overlays">
          <Stack gap="sm">
            <Row gap="sm">
              <Button variant="secondary" onClick={() => setDialog(true)}>
                Keyboard shortcuts
              </Button>
              <Button
                variant="danger-outline"
                onClick={async () =>
                  setAnswer(
                    (await confirm({
                      title: "Delete this paper?",
                      body: "Its PDF and notes are removed from this device.",
                      confirmLabel: "Delete",
                      danger: true,
                    }))
                      ? "Deleted"
                      : "Kept",
                  )
                }
              >
                Delete paper…
              </Button>
              <Button variant="ghost" onClick={() => setBlocking(true)}>
                Blocking dialog
              </Button>
            </Row>
            <Text role="hint">{answer || "Dialogs trap focus and give it back when they close."}</Text>
          </Stack>
        </Section>

        <Section title="Shortcut list">
          <ShortcutList shortcuts={GALLERY_SHORTCUTS.slice(0, 4)} />
        </Section>
      </div>
      {dialog && (
        <ModalDialog title="Keyboard shortcuts" width={420} onClose={() => setDialog(false)}>
          <ShortcutList shortcuts={GALLERY_SHORTCUTS} />
        </ModalDialog>
      )}
      {blocking && (
        <ModalDialog
          title="Restoring version"
          dismissible={false}
          onClose={() => setBlocking(false)}
          footer={<Button onClick={() => setBlocking(false)}>Done</Button>}
        >
          Escape and the backdrop leave this dialog open.
        </ModalDialog>
      )}
      {confirmDialog}
    </ScrollArea>
  )
}
