import { can, defineModule } from '@/core/router/define-module'

const wizard = () => import('./pages/CreateQuoteWithEstimatePage.vue')

export default defineModule({
  area: 'quotes',
  routes: [
    {
      path: '/quotes',
      name: 'quotes-page',
      page: () => import('./pages/QuotesPage.vue'),
      meta: { permission: can('quotes'), pageTitle: 'quotes.list.title' },
    },
    {
      path: '/quotes-table',
      name: 'quotes-table-page',
      page: () => import('./pages/QuotesTablePage.vue'),
      meta: { permission: can('quotes'), pageTitle: 'quotes.board.title' },
    },
    {
      path: '/quote/:quoteId',
      name: 'quote-page',
      page: () => import('./pages/QuotePage.vue'),
      meta: { permission: can('quotes'), pageTitle: 'routing.page-title.quote-page' },
    },
    {
      path: '/quotes/create',
      name: 'quotes-create-page',
      page: wizard,
      meta: { permission: can('quotes', 'create'), pageTitle: 'routing.page-title.quotes-create-page' },
    },
    {
      path: '/quotes/edit/:quoteVersionId',
      name: 'quotes-edit-page',
      page: wizard,
      meta: { permission: can('quotes', 'edit'), pageTitle: 'routing.page-title.quotes-edit-page' },
    },
    {
      path: '/quotes/correction/:quoteVersionId',
      name: 'quotes-correction-page',
      page: wizard,
      meta: { permission: can('quotes', 'create'), pageTitle: 'routing.page-title.quotes-correction-page' },
    },
    {
      path: '/quotes/clone-estimate/:quoteVersionId',
      name: 'quotes-clone-with-estimate-page',
      page: wizard,
      meta: { permission: can('quotes', 'create'), pageTitle: 'routing.page-title.quotes-clone-with-estimate-page' },
    },
  ],
  menu: [
    {
      group: 'sales',
      order: 10,
      heading: 'common.menu.create-quote',
      icon: 'bi bi-file-earmark-plus',
      route: '/quotes/create',
      permission: can('quotes', 'create'),
    },
    {
      group: 'sales',
      order: 20,
      heading: 'common.menu.quotes',
      icon: 'bi bi-file-earmark-text',
      route: '/quotes',
      permission: can('quotes'),
      activePaths: ['/quote'],
    },
    {
      group: 'sales',
      order: 30,
      heading: 'common.menu.quotes-table',
      icon: 'bi bi-table',
      route: '/quotes-table',
      permission: can('quotes'),
    },
  ],
  mobileNav: [
    {
      group: 'sales',
      order: 10,
      label: 'common.menu.quotes',
      icon: 'bi bi-file-earmark-text',
      route: '/quotes',
      permission: can('quotes'),
      activePaths: ['/quote'],
    },
  ],
  shortcuts: {
    create_quote: {
      label: 'common.shortcuts.label.create-quote',
      icon: 'bi bi-file-earmark-plus',
      route: '/quotes/create',
      permission: can('quotes', 'create'),
    },
    quotes: {
      label: 'common.shortcuts.label.quotes',
      icon: 'bi bi-file-earmark-text',
      route: '/quotes',
      permission: can('quotes'),
    },
  },
})
