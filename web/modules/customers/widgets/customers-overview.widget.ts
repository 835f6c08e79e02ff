import { defineAsyncComponent } from 'vue'
import { defineDashboardWidget } from '@/modules/dashboard/widget-registry'

// After the dashboard's own areas; the figures come from the server's customers section.
export default defineDashboardWidget({
  key: 'customers_overview',
  order: 130,
  width: 'full',
  component: defineAsyncComponent(() => import('./CustomersOverviewWidget.vue')),
})
