// The answer of GET companies/dashboard: one entry in `modules` per area the user may see.
export type DashboardModules = Record<string, Record<string, unknown>>

export interface DashboardData {
  generated_at: string
  modules: DashboardModules
}
