// A PDF of 1 MB whose one page inflates to a gigabyte of text, picked in the import dialog: the tray ends with the
// reason, and the engine goes on answering.
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { constants, deflateRawSync } from 'node:zlib'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

// A zlib stream of `copies` times `chunk`: the chunk compressed once with its dictionary reset after it, so the
// copies of its block follow each other as one stream.
function repeatedFlate(chunk, copies) {
  const block = deflateRawSync(chunk, { level: 9, finishFlush: constants.Z_FULL_FLUSH })
  // Adler-32 of the whole: A = 1 + N·S, B = L + N·W + S·l·N(N−1)/2, for a chunk of length l, byte sum S and
  // weighted sum W = Σ (l − i)·c[i].
  const modulo = 65521n
  const length = BigInt(chunk.length)
  const n = BigInt(copies)
  let sum = 0n
  let weighted = 0n
  for (let i = 0; i < chunk.length; ++i) {
    sum += BigInt(chunk[i])
    weighted += (length - BigInt(i)) * BigInt(chunk[i])
  }
  const a = (1n + n * sum) % modulo
  const b = (n * length + n * weighted + (sum * length * n * (n - 1n)) / 2n) % modulo
  const checksum = Buffer.alloc(4)
  checksum.writeUInt32BE(Number((b << 16n) | a))
  return Buffer.concat([Buffer.from([0x78, 0x9c]), ...Array(copies).fill(block), Buffer.from([0x03, 0x00]), checksum])
}

function inflatingPdf() {
  const content = repeatedFlate(Buffer.from('BT /F1 12 Tf 72 700 Td (word) Tj ET\n'.repeat(29128)), 1024)
  const objects = [
    Buffer.from('<< /Type /Catalog /Pages 2 0 R >>'),
    Buffer.from('<< /Type /Pages /Kids [3 0 R] /Count 1 >>'),
    Buffer.from('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>'),
    Buffer.concat([Buffer.from(`<< /Length ${content.length} /Filter /FlateDecode >>\nstream\n`), content, Buffer.from('\nendstream')]),
    Buffer.from('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'),
  ]
  const parts = [Buffer.from('%PDF-1.4\n')]
  let size = parts[0].length
  const offsets = objects.map((object, index) => {
    const at = size
    const piece = Buffer.concat([Buffer.from(`${index + 1} 0 obj\n`), object, Buffer.from('\nendobj\n')])
    parts.push(piece)
    size += piece.length
    return at
  })
  const xref = offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')
  parts.push(Buffer.from(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${xref}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${size}\n%%EOF\n`))
  return Buffer.concat(parts)
}

export function environment(env) {
  const picked = join(env.HOME, 'Huge page.pdf')
  writeFileSync(picked, inflatingPdf())
  return { FENK_E2E_PICK_IMPORTS: picked }
}

const failedDetail = `(document.querySelector('.import-tray__detail--failed')?.textContent ?? null)`

export const tests = [
  {
    name: 'a PDF whose page inflates to a gigabyte ends in the tray with the reason and the engine goes on',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)

      await app.waitFor(`${failedDetail}?.includes('this PDF page is too large to read')`, { what: 'the failed import' })
      await app.screenshot('library-import-large-page')
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      assert.equal(references.length, 0)
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the Library still empty' })
    },
  },
]
