// Server codes of the sign-in screens and the texts shown for them.

export const SIGN_UP_ERRORS: Record<string, string> = {
  'email-is-required': 'Email jest wymagany',
  'invalid-email-format': 'Nieprawidłowy format adresu email',
  'email-exceeds-maximum-length': 'Adres email jest za długi',
  'email-already-taken': 'Podany email jest już zajęty',
  'password-is-required': 'Hasło jest wymagane',
  'password-exceeds-maximum-length': 'Hasło jest za długie',
  'password-must-be-at-least-8-characters': 'Hasło musi mieć co najmniej 8 znaków',
  'password-confirmation-does-not-match': 'Potwierdzenie hasła nie pasuje',
  'first-name-is-required': 'Imię jest wymagane',
  'first-name-exceeds-maximum-length': 'Imię jest za długie',
  'last-name-is-required': 'Nazwisko jest wymagane',
  'last-name-exceeds-maximum-length': 'Nazwisko jest za długie',
  'invalid-token': 'Nieprawidłowe zaproszenie',
  'token-expired': 'Zaproszenie wygasło',
  'user-already-join': 'To konto należy już do tej firmy — zaloguj się',
  'invitation-already-accepted': 'Zaproszenie zostało już wykorzystane',
}

export const RESET_ERRORS: Record<string, string> = {
  'expired-verification-code-please-try-again': 'Kod weryfikacyjny wygasł, spróbuj ponownie',
  'invalid-verification-code': 'Nieprawidłowy kod weryfikacyjny',
  'no-active-password-reset-request-found': 'Nie znaleziono aktywnego żądania resetowania hasła',
  'code-is-required': 'Kod weryfikacyjny jest wymagany',
  'email-not-found': 'Nie znaleziono adresu e-mail',
  'email-is-required': 'Email jest wymagany',
  'invalid-email-format': 'Nieprawidłowy format adresu email',
  'user-not-found': 'Użytkownik nie znaleziony',
  'password-is-required': 'Hasło jest wymagane',
  'password-exceeds-maximum-length': 'Hasło jest za długie',
  'password-must-be-at-least-8-characters': 'Hasło musi mieć co najmniej 8 znaków',
  'password-confirmation-does-not-match': 'Potwierdzenie hasła nie pasuje',
}

/** Codes of the account forms (forced change, security page, profile). */
export const ACCOUNT_FORM_ERRORS: Record<string, string> = {
  'first-name-is-required': 'Imię jest wymagane',
  'first-name-exceeds-maximum-length': 'Imię jest za długie',
  'last-name-is-required': 'Nazwisko jest wymagane',
  'last-name-exceeds-maximum-length': 'Nazwisko jest za długie',
  'invalid-phone-code': 'Nieprawidłowy numer kierunkowy',
  'phone-exceeds-maximum-length': 'Numer telefonu jest za długi',
  'invalid-country-code': 'Nieprawidłowy kraj',
  'job-title-exceeds-maximum-length': 'Stanowisko jest za długie',
  'profile-note-exceeds-maximum-length': 'Notatka może mieć najwyżej 160 znaków',
  'email-is-required': 'Adres e-mail jest wymagany',
  'invalid-email-format': 'Nieprawidłowy format adresu e-mail',
  'email-exceeds-maximum-length': 'Adres e-mail jest za długi',
  'email-already-taken': 'Ten adres jest już używany przez inne konto',
  'new-email-must-differ': 'To jest Twój obecny adres e-mail',
  'no-pending-email-change': 'Nie ma żadnej zmiany adresu do potwierdzenia',
  'verification-code-is-required': 'Kod potwierdzający jest wymagany',
  'invalid-verification-code': 'Nieprawidłowy kod potwierdzający',
  'password-is-required': 'Hasło jest wymagane',
  'current-password-is-required': 'Obecne hasło jest wymagane',
  'invalid-current-password': 'Podane hasło jest nieprawidłowe',
  'new-password-must-differ': 'Nowe hasło musi różnić się od obecnego',
  'passwords-do-not-match': 'Hasła nie są takie same',
  'password-must-be-at-least-8-characters': 'Hasło musi mieć co najmniej 8 znaków',
  'password-must-contain-upper-and-lower-case': 'Hasło musi zawierać małą i wielką literę',
  'password-must-contain-a-number': 'Hasło musi zawierać cyfrę',
  'password-exceeds-maximum-length': 'Hasło jest za długie',
  'recovery-email-must-differ': 'Adres zapasowy musi różnić się od adresu logowania',
  'no-pending-recovery-email': 'Nie ma adresu zapasowego do potwierdzenia',
  'code-is-required': 'Kod potwierdzający jest wymagany',
  'phone-is-required': 'Numer telefonu jest wymagany',
  'invalid-language-code': 'Nieprawidłowy język',
  'invalid-timezone': 'Nieprawidłowa strefa czasowa',
  'invalid-currency-code': 'Nieprawidłowa waluta',
  'invalid-theme': 'Nieprawidłowy motyw',
  'cannot-revoke-current-session': 'Nie można zamknąć bieżącej sesji',
  'session-not-found': 'Ta sesja została już zamknięta',
}

export const FORCED_CHANGE_ERRORS: Record<string, string> = {
  ...ACCOUNT_FORM_ERRORS,
  'password-change-required': 'Najpierw ustaw własne hasło — dopiero wtedy wejdziesz do aplikacji.',
  'password-change-not-required': 'To konto ma już własne hasło — zaloguj się nim ponownie.',
}

/** Own-password rule: at least 8 characters with a lower-case and an upper-case letter and a digit. */
export function isStrongPassword(value: string): boolean {
  return value.length >= 8 && /\p{Ll}/u.test(value) && /\p{Lu}/u.test(value) && /\d/.test(value)
}
