// The public catalogues on loopback for tests that fetch cited works: OpenAlex under /oa with canned works shaped
// like its replies, Crossref under /cr knowing no DOI. Nothing leaves the machine.
//   10.1000/citing-a (WA) cites W1, W2 and the untitled W3; 10.1000/citing-b (WB) cites W1, W2 and W4.
//   Work "Wn": "Shared work n" (W4: "Lone work 4"), from 2000 + n, DOI 10.1000/wn, by "Author n", in "Venue n".
import { createServer } from "node:http"

const REFERENCES = { WA: ["W1", "W2", "W3"], WB: ["W1", "W2", "W4"] }
const CITING_DOIS = { "10.1000/citing-a": "WA", "10.1000/citing-b": "WB" }

const citingWork = (id) => ({
  id: `https://openalex.org/${id}`,
  display_name: `Citing ${id}`,
  referenced_works: REFERENCES[id].map((work) => `https://openalex.org/${work}`),
})

function citedWork(id) {
  const n = Number(id.slice(1))
  if (id === "W3") return { id: "https://openalex.org/W3", display_name: null }
  return {
    id: `https://openalex.org/${id}`,
    display_name: n === 4 ? "Lone work 4" : `Shared work ${n}`,
    doi: `https://doi.org/10.1000/w${n}`,
    publication_year: 2000 + n,
    authorships: [{ author: { display_name: `Author ${n}` } }],
    primary_location: { source: { display_name: `Venue ${n}` } },
    cited_by_count: n * 10,
  }
}

function answer(url) {
  const path = decodeURIComponent(url.pathname)
  const byDoi = path.match(/^\/oa\/works\/doi:(.+)$/)
  if (byDoi) return CITING_DOIS[byDoi[1]] ? citingWork(CITING_DOIS[byDoi[1]]) : null
  const byId = path.match(/^\/oa\/works\/(W\w+)$/)
  if (byId) return REFERENCES[byId[1]] ? citingWork(byId[1]) : null
  const filter = url.searchParams.get("filter") ?? ""
  if (path === "/oa/works" && filter.startsWith("openalex:"))
    return { results: filter.slice("openalex:".length).split("|").map(citedWork) }
  return null
}

/// Starts the fake; `environment` points an engine at it with the catalogues on.
export async function startFakeCatalogue() {
  const server = createServer((request, response) => {
    const body = answer(new URL(request.url, "http://127.0.0.1"))
    response.writeHead(body ? 200 : 404, { "Content-Type": "application/json" })
    response.end(body ? JSON.stringify(body) : '{"error": "not found"}')
  })
  await new Promise((listening) => server.listen(0, "127.0.0.1", listening))
  server.unref()
  const base = `http://127.0.0.1:${server.address().port}`
  return {
    environment: {
      FENK_ENABLE_NETWORK_CATALOGS: "1",
      FENK_ENGINE_CROSSREF_URL: `${base}/cr`,
      FENK_ENGINE_OPENALEX_URL: `${base}/oa`,
      FENK_ENGINE_NETWORK_TIMEOUT_MS: "2000",
    },
    close: () => new Promise((closed) => server.close(closed)),
  }
}
