// What the user reads once a venue has become a manuscript's target, or when the engine refused it.

export const targetSetText = (manuscriptTitle: string) => `Set as target for ${manuscriptTitle || "manuscript"}`

export const targetRemovedText = (manuscriptTitle: string) =>
  `Removed target venue from ${manuscriptTitle || "manuscript"}`

export const TARGET_REFUSED = "Couldn't set the target venue"

export const TARGET_REMOVAL_REFUSED = "Couldn't remove the target venue"
