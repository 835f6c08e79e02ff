import { defineAsyncComponent } from 'vue'
import { defineDashboardWidget } from '@/modules/dashboard/widget-registry'

export default defineDashboardWidget({
  key: 'inventory_overview',
  order: 40,
  width: 'full',
  component: defineAsyncComponent(() => import('./InventoryOverviewWidget.vue')),
})
