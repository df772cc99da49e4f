import { describe, expect, it } from "vitest"
import { createAnnotationStore, type AnnotationClient } from "./annotationStore"

const rect = { l: 1, t: 2, r: 3, b: 4, coord_origin: "TOPLEFT" as const }
const record = (id: string, quoted = id) => ({
  annotation_id: id,
  paper_id: "p_1",
  page_no: 1,
  rects: [rect],
  quoted_text: quoted,
  note_text: "",
  color: "#FDE047",
})

// A client whose calls wait until the test settles them, so the optimistic states can be seen in between.
function fakeClient(initial: unknown[] = []) {
  const pending: { name: string; args: unknown[]; resolve(value?: unknown): void; reject(error: Error): void }[] = []
  const call =
    (name: string) =>
    (...args: unknown[]) =>
      new Promise<any>((resolve, reject) => pending.push({ name, args, resolve, reject }))
  const client: AnnotationClient = {
    forPaper: async () => initial,
    create: call("create"),
    update: call("update"),
    delete: call("delete"),
  }
  const next = () => {
    const settled = pending.shift()
    if (!settled) throw new Error("no call is waiting")
    return settled
  }
  return { client, next }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))
const ids = (store: ReturnType<typeof createAnnotationStore>) => store.get().annotations.map((a) => a.annotation_id)

describe("annotation store", () => {
  it("shows a creation at once under a temporary id and takes the engine's record", async () => {
    const { client, next } = fakeClient([record("a_1")])
    const store = createAnnotationStore(client, "p_1")
    store.start()
    await flush()
    const created = store.create({ page_no: 2, rects: [rect], quoted_text: "island" })
    expect(ids(store)).toEqual(["a_1", expect.stringMatching(/^pending-annotation-\d+$/)])
    const call = next()
    expect(call.args).toEqual([
      "p_1",
      { page_no: 2, rects: [rect], quoted_text: "island", note_text: "", color: "#FDE047" },
    ])
    call.resolve({ ...record("a_2", "island"), color: null })
    expect((await created)?.color).toBe("#FDE047") // A missing colour reads as the highlight colour.
    expect(ids(store)).toEqual(["a_1", "a_2"])
  })

  it("drops a refused creation, answers nothing and keeps the error", async () => {
    const { client, next } = fakeClient([record("a_1")])
    const store = createAnnotationStore(client, "p_1")
    store.start()
    await flush()
    const created = store.create({ page_no: 1, rects: [rect], quoted_text: "x" })
    next().reject(new Error("reference not found"))
    expect(await created).toBeNull()
    expect(store.get()).toMatchObject({ error: "reference not found" })
    expect(ids(store)).toEqual(["a_1"])
  })

  it("removes at once and puts a refused deletion back at the end of the list", async () => {
    const { client, next } = fakeClient([record("a_1"), record("a_2"), record("a_3")])
    const store = createAnnotationStore(client, "p_1")
    store.start()
    await flush()
    const removed = store.remove("a_1")
    expect(ids(store)).toEqual(["a_2", "a_3"])
    next().reject(new Error("cannot reach the engine"))
    await removed
    expect(ids(store)).toEqual(["a_2", "a_3", "a_1"])
    expect(store.get().error).toBe("cannot reach the engine")
  })

  it("keeps the old note when an update is refused, and takes the engine's record when it is not", async () => {
    const { client, next } = fakeClient([record("a_1")])
    const store = createAnnotationStore(client, "p_1")
    store.start()
    await flush()
    const refused = store.update("a_1", { note_text: "lost" })
    next().reject(new Error("annotation not found"))
    await expect(refused).rejects.toThrow("annotation not found")
    expect(store.get().annotations[0].note_text).toBe("")
    expect(store.get().error).toBe("annotation not found")
    const accepted = store.update("a_1", { note_text: "kept" })
    next().resolve({ ...record("a_1"), note_text: "kept" })
    await accepted
    expect(store.get().annotations[0].note_text).toBe("kept")
  })

  it("makes no call without a client, and none to delete a pending highlight", async () => {
    const empty = createAnnotationStore(null, "p_1")
    expect(await empty.create({ page_no: 1, rects: [], quoted_text: "x" })).toBeNull()
    const { client, next } = fakeClient()
    const store = createAnnotationStore(client, "p_1")
    void store.create({ page_no: 1, rects: [], quoted_text: "x" })
    const [pending] = ids(store)
    next() // The creation.
    await store.remove(pending)
    expect(ids(store)).toEqual([pending])
    expect(() => next()).toThrow("no call is waiting")
  })

  it("ignores answers that arrive after the reader stopped the store", async () => {
    const { client, next } = fakeClient()
    const store = createAnnotationStore(client, "p_1")
    const stop = store.start()
    const created = store.create({ page_no: 1, rects: [], quoted_text: "x" })
    stop()
    next().reject(new Error("late"))
    await created
    expect(store.get().error).toBeNull()
  })
})
