import { defineAsyncComponent } from 'vue'
import { defineDashboardWidget } from '@/modules/dashboard/widget-registry'

export default defineDashboardWidget({
  key: 'renting_overview',
  // The rentals place of the dashboard (WIDGET_ORDER.renting_overview; read here it would be a cycle).
  order: 60,
  width: 'full',
  component: defineAsyncComponent(() => import('./RentingOverviewWidget.vue')),
})
