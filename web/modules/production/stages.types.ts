export type StageKind = 'generic' | 'measurement' | 'production'
export type StageSettings = Record<string, boolean>

export interface StageDefinition {
  id: number
  name: string
  description: string | null
  color: string
  kind: StageKind
  settings: StageSettings
  is_final: boolean
  is_cancelled: boolean
  is_archived: boolean
  sort_order: number
  presets: { id: number; stage_id: number; name: string; label: string | null; color: string }[]
  stages_count: number
  orders_count: number
}

export interface PresetStage {
  id: number
  definition_id: number
  name: string
  canonical_name: string
  label: string | null
  color: string
  kind: StageKind
  settings: StageSettings
  is_default: boolean
  is_final: boolean
  is_cancelled: boolean
  sort_order: number
  orders_count: number
}

export interface StagePreset {
  id: number
  name: string
  description: string | null
  color: string
  is_default: boolean
  auto_advance: boolean
  orders_count: number
  stages: PresetStage[]
}
