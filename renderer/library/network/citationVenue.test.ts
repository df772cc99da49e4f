import { expect, it } from "vitest"
import { classifyCitationVenue } from "./citationVenue"

it.each([
  ["Proceedings of the National Academy of Sciences", "journal"],
  ["arXiv preprint arXiv:2101.00001", "preprint"],
  ["NeurIPS 2023", "conference"],
  ["Advances in Neural Information Processing Systems", "conference"],
  ["IEEE Access", "journal"],
  ["IEEE Trans. Pattern Anal.", "journal"],
  ["Transformers Weekly", "unknown"],
  ["Proceedings of the ACL", "conference"],
  ["SSRN Electronic Journal", "preprint"],
  ["Nature Communications", "journal"],
  ["Chemical", "unknown"],
  ["  ", "unknown"],
  [null, "unknown"],
])("classifies the venue %j as %s", (venue, expected) => expect(classifyCitationVenue(venue)).toBe(expected))
