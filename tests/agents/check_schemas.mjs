// Reads an MCP tools/list result ({"tools": [...]}) from the file named on the command line and prints, as one JSON
// object, each tool whose inputSchema is not valid JSON Schema draft 2020-12 with the reason: {} when all are valid.
import { readFileSync } from 'node:fs'
import { schemaProblem } from './model_endpoint.mjs'

const problems = {}
for (const tool of JSON.parse(readFileSync(process.argv[2], 'utf8')).tools ?? []) {
  const problem = schemaProblem(tool.inputSchema)
  if (problem) problems[tool.name] = problem
}
process.stdout.write(JSON.stringify(problems) + '\n')
