/* The clean price of a 6 % semi-annual bond maturing 15 June 2005 (serial
 * 38518), valued 15 March 2000 (serial 36600) at an AIBD yield of 5 %. */
#include <belvane/belvane.h>
#include <stdio.h>

int main(void) {
  double clean = KVB_YC_STRAIGHT(7, 0, 5.0, 36600, 2, 6.0, 38518, 100, 0);
  int32_t status = KVB_LAST_STATUS();
  if (status != 0) {
    fprintf(stderr, "belvane: %s\n", KVB_STATUS_MESSAGE(status));
    return 1;
  }
  printf("%.17g\n", clean);
  return 0;
}
