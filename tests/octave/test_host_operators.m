% The host's operators: "arithmetic" blends real genes, "constrained" clips them; both registered once.

global x_log

% Many calls register the host table each time, yet each rate parameter is listed once.
for k = 1:30
  tarnel([], {'population', '2'; 'generations', '1'; 'length', '2'});
end
tarnel([], {'crossover', 'arithmetic'; 'mutation', 'constrained'; 'report_settings', 'on'; ...
            'file_output', 'on'; 'output_file', 'settings.ovl'});
text = fileread('settings.ovl');
check(numel(regexp(text, '^ *crossover_rate_arithmetic +1$', 'lineanchors')) == 1, 'crossover_rate_arithmetic');
check(numel(regexp(text, '^ *mutation_rate_constrained +1$', 'lineanchors')) == 1, 'mutation_rate_constrained');
check(numel(regexp(text, '^ *crossover +arithmetic$', 'lineanchors')) == 1, 'crossover not arithmetic');
check(numel(regexp(text, '^ *mutation +constrained$', 'lineanchors')) == 1, 'mutation not constrained');

% Arithmetic crossover: each pair of children is a complementary blend of two pool members, gene by
% gene: the children's sum is the parents' sum and each child lies between them. "constrained" alone
% changes nothing here, since blends of genes in -1 ... 1 stay there.
population = 6;
x_log = zeros(3, 0);
tarnel('fit_log_x', {'datatype', 'native_double'; 'length', '3'; 'population', num2str(population); ...
                     'generations', '1'; 'crossover', 'arithmetic'; 'mutation', 'constrained'; ...
                     'file_output', 'off'; 'seed', '4'});
parents = x_log(:, 1:population);
children = x_log(:, population + 1:end);
pairs = floor(columns(children) / 2);
check(pairs >= 2, 'only %d child pairs', pairs);
blended = 0;
for p = 1:pairs
  a = children(:, 2 * p - 1);
  b = children(:, 2 * p);
  found = false;
  for i = 1:population
    for j = i:population
      s = parents(:, i) + parents(:, j);
      lo = min(parents(:, i), parents(:, j)) - 1e-12;
      hi = max(parents(:, i), parents(:, j)) + 1e-12;
      if all(abs(a + b - s) < 1e-12) && all(a >= lo & a <= hi & b >= lo & b <= hi)
        found = true;
        blended = blended + (i ~= j);
      end
    end
  end
  check(found, 'children %d are no blend of two members: %s %s', p, mat2str(a'), mat2str(b'));
end
check(blended > 0, 'no pair came from two different members');

% "constrained" after another operator clips what it moved; choosing "gaussian" switches it off.
% (Setting the rate after the mutation choice turns it back on.)
base = {'datatype', 'native_double'; 'length', '4'; 'population', '10'; 'generations', '15'; ...
        'seed', '8'; 'crossover', 'onepoint'; 'mutation', 'gaussian'; 'mutation_size_gaussian', '3'};
x_log = zeros(4, 0);
tarnel('fit_log_x', [base; {'mutation_rate_constrained', '1'}]);
check(abs(x_log(:, 11:end)) <= 1, 'a child gene outside -1 ... 1 with constrained on: %g', max(abs(x_log(:))));
x_log = zeros(4, 0);
tarnel('fit_log_x', base);
check(any(abs(x_log(:)) > 1), 'gaussian mutation of size 3 never left -1 ... 1');
disp('test_host_operators passed');
