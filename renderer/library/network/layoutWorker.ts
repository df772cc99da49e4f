// The citation network's force layout, away from the page: it ticks on its own, and the page draws the newest
// positions whenever it draws, so a frame never waits for a tick.
import * as force from "d3-force"
import { createLayoutSession, driveLayout, type LayoutReply, type LayoutRequest } from "./networkLayout"

let stop = () => {}

const send = (reply: LayoutReply) => self.postMessage(reply, { transfer: [reply.motions.buffer] })

self.onmessage = ({ data }: MessageEvent<LayoutRequest>) => {
  stop()
  stop = driveLayout(createLayoutSession(force, data), send)
}
