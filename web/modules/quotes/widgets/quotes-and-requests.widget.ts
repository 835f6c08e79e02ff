import { defineAsyncComponent } from 'vue'
import { defineDashboardWidget } from '@/modules/dashboard/widget-registry'

// Beside the kanban activity; the figures come from the server's quotes section.
export default defineDashboardWidget({
  key: 'quotes_and_requests',
  order: 120,
  width: 'half',
  component: defineAsyncComponent(() => import('./QuotesAndRequestsWidget.vue')),
})
