// One slot for the whole client: a project file read on the launcher, taken by the next new editor.
import type { CutPlanProject } from '../engine/model'

let staged: CutPlanProject | null = null

export function stageImport(project: CutPlanProject): void {
  staged = project
}

export function takeStagedImport(): CutPlanProject | null {
  const p = staged
  staged = null
  return p
}
