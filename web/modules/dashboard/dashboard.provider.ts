import { apiGet } from '@/core/api'
import type { DashboardData } from './dashboard.types'

export const dashboardProvider = {
  /** All areas the user may see, or only the named ones. */
  getDashboard: (modules?: readonly string[]) =>
    apiGet<DashboardData>(
      'companies/dashboard',
      modules?.length ? `modules=${modules.map(encodeURIComponent).join(',')}` : undefined,
    ),
}
